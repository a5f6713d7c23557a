# Single entry point: `make run` and `make test` install what is missing first.
BUILD_DIR   ?= build/cmake
UI_DIST     := build/ui-dist
JOBS        ?= $(shell nproc)
SERVER_ADDR ?= 127.0.0.1:8000

.PHONY: all install build build-ui build-native run run-server test test-cpp test-ui test-e2e typecheck format bench clean

all: build

install:
	./scripts/install.sh

build: install build-ui build-native

build-ui:
	node_modules/.bin/vite build --config ui/vite.config.ts --logLevel warn

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build-native: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Starts plenta-server on the interface's default address, then the desktop shell.
# The server stops when the shell exits.
run: build
	./scripts/run.sh $(BUILD_DIR)/bin $(SERVER_ADDR)

run-server: build
	$(BUILD_DIR)/bin/plenta-server --listen $(SERVER_ADDR)

typecheck:
	node_modules/.bin/tsc --noEmit -p ui/tsconfig.json

test: build typecheck test-cpp test-ui test-e2e

test-cpp:
	ctest --test-dir $(BUILD_DIR) -j $(JOBS) --output-on-failure

test-ui:
	node_modules/.bin/vitest run --config ui/vite.config.ts

# End-to-end tests drive real windows, so they run under a private X server and session bus.
test-e2e:
	PLENTA_BIN_DIR=$(abspath $(BUILD_DIR)/bin) PLENTA_UI_DIST=$(abspath $(UI_DIST)) \
	  ./scripts/headless.sh node_modules/.bin/vitest run --config e2e/vitest.config.ts

format:
	node_modules/.bin/prettier --write ui e2e bench
	find shell server bench -name '*.cpp' -o -name '*.h' | xargs -r clang-format -i

bench: build
	./bench/run.sh $(BUILD_DIR)/bin

clean:
	rm -rf build
