# Thin wrapper over CMake. `make run` plays the game, `make test` runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
PREFIX ?= /usr/local

.PHONY: all deps build run server test install package asan bench art gallery format clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/tumblet $(ARGS)

# The game's cloud server; ARGS="--config FILE" for its settings.
server: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target tumblet-server
	$(BUILD)/tumblet-server $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The game, its resources, menu entry and icons under PREFIX (DESTDIR is honoured as usual).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the same in $(BUILD)/, installed under /usr.
package: build
	cd $(BUILD) && cpack -G DEB

# The unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	@cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DTUMBLET_SANITIZE=ON -DTUMBLET_UNIT_TESTS_ONLY=ON >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS) --target unit_tests
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/benchmarks $(ARGS)

art:
	@scripts/install-deps.sh --art
	$(MAKE) -C art art

# Contact sheets of the art, and of the game's own screens taken from the game running headless.
gallery: build
	$(MAKE) -C art gallery
	/usr/bin/python3 scripts/gallery_screens.py $(BUILD)/tumblet $(BUILD)/gallery
	/usr/bin/python3 scripts/gallery_play.py $(BUILD)/tumblet $(BUILD)/gallery

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(BUILD)-asan build-release
