# make run: set up, Release build, start the application.  make test: set up, Debug build, every test
# (SANITIZE=1: AddressSanitizer in build/asan; SANITIZE=thread: ThreadSanitizer in build/tsan).
# make tidy: clang-tidy over the tree from build/debug's compile commands (scripts/check-tidy); not part of make test.
NPROC := $(shell nproc 2>/dev/null || echo 4)
JOBS ?= $(NPROC)
# A Debug test program takes up to 2 GB to link: at most this many links at once, whatever the cores.
LINK_JOBS ?= 6
POOLS := -DCMAKE_JOB_POOLS=link=$(LINK_JOBS) -DCMAKE_JOB_POOL_LINK=link

ifeq ($(SANITIZE),1)
TEST_DIR := build/asan
TEST_FLAGS := -DCMAKE_BUILD_TYPE=Debug -DVANTEL_SANITIZE=ON
else ifeq ($(SANITIZE),thread)
TEST_DIR := build/tsan
TEST_FLAGS := -DCMAKE_BUILD_TYPE=Debug -DVANTEL_SANITIZE_THREAD=ON
else
TEST_DIR := build/debug
TEST_FLAGS := -DCMAKE_BUILD_TYPE=Debug
endif

.PHONY: deps build run test bench tidy clean

deps:
	@scripts/install-deps

build/build.ninja:
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release

build: deps build/build.ninja
	cmake --build build -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "Pas d'écran: l'application démarre sur la plateforme offscreen."; \
	  QT_QPA_PLATFORM=offscreen exec build/bin/vantel-studio; \
	else exec build/bin/vantel-studio; fi

$(TEST_DIR)/build.ninja:
	cmake -S . -B $(TEST_DIR) -G Ninja $(TEST_FLAGS) $(POOLS)

test: deps $(TEST_DIR)/build.ninja
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest -j $(JOBS) --output-on-failure --timeout 900

bench: build
	cmake --build build -j $(JOBS) --target benchmarks

tidy:
	@[ -f build/debug/build.ninja ] || cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug
	scripts/check-tidy build/debug

clean:
	rm -rf build
