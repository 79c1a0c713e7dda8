// A file that reads as ended once the worker reading it is stopping: a decoder on the worker
// (a picture, a tune) then gives up at its next read instead of holding up the end of the process.
#pragma once

struct SDL_RWops;

namespace engine {

// Wraps an open file and takes it: closing the wrapper closes the file. nullptr stays nullptr;
// when no wrapper can be made the file itself is given back.
SDL_RWops* stoppableFile(SDL_RWops* file);

}  // namespace engine
