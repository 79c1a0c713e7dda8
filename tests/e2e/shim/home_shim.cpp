// The password database as the end-to-end tests want it, preloaded into the game (LD_PRELOAD):
// this user's entry has the home folder TUMBLET_HOME_SHIM_HOME, or, when that is empty, the user
// has no entry at all. The user's real home is never reached.
#include <pwd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" {

int getpwuid_r(uid_t uid, passwd* entry, char* buffer, size_t size, passwd** result) {
    *result = nullptr;
    const char* home = std::getenv("TUMBLET_HOME_SHIM_HOME");
    if (!home || !*home) return 0;  // no entry
    static const char kName[] = "player";
    const size_t homeSize = std::strlen(home) + 1;
    if (size < sizeof kName + homeSize) return ERANGE;
    std::memcpy(buffer, kName, sizeof kName);
    std::memcpy(buffer + sizeof kName, home, homeSize);
    *entry = passwd{};
    entry->pw_name = buffer;
    entry->pw_passwd = buffer + sizeof kName - 1;  // ""
    entry->pw_uid = uid;
    entry->pw_dir = buffer + sizeof kName;
    entry->pw_shell = entry->pw_passwd;
    *result = entry;
    return 0;
}

passwd* getpwuid(uid_t uid) {
    static passwd entry;
    static char buffer[4096];
    passwd* result = nullptr;
    getpwuid_r(uid, &entry, buffer, sizeof buffer, &result);
    return result;
}

}  // extern "C"
