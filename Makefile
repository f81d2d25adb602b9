# The two set-up commands of the README:
#   make run   installs every dependency, builds, and starts the application
#   make test  installs every dependency, builds, and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test bench clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash scripts/run-app.sh $(BUILD)

test: deps
	bash scripts/run-tests.sh

bench: build
	bash bench/run.sh $(BUILD)

clean:
	rm -rf build build-asan build-fuzz build-tsan
