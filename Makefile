# Entry points for a fresh machine. `make test` installs, builds and runs every test;
# `make test-sanitize` does the same for the Qt-free engine under ASan and UBSan.
JOBS ?= $(shell nproc)

.PHONY: deps build test test-sanitize bench clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS) --timeout 300

test-sanitize: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARINE_ENGINE_ONLY=ON -DTESSARINE_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS) --timeout 300

bench: build
	@for b in build/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build build-asan
