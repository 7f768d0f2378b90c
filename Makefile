# Entry points for a fresh machine. `make test` installs, builds and runs every test;
# `make test-sanitize` does the same for the Qt-free engine under ASan and UBSan;
# `make fuzz-ci` builds the fuzz targets and runs each briefly. `make run` installs, builds and starts
# the application. `make check-format` fails on any source file that clang-format would change.
# WERROR=ON builds with warnings as errors (CI does).
JOBS ?= $(shell nproc)

# Twelve targets at 20 s each keep the fuzz step of CI near four and a half minutes.
FUZZ_SECONDS ?= 20
# The brief CI run fuzzes from one fixed seed, so it is the same run each time (0 draws a new one).
FUZZ_SEED ?= 1
# `make bench` runs the soak benchmark this long (its own default, for a real soak, is 30 minutes).
SOAK_MINUTES ?= 1
WERROR ?= OFF
FORMAT_FILES = git ls-files -- '*.cpp' '*.h' '*.c'

.PHONY: deps build run test test-sanitize fuzz-build fuzz-ci bench clean check-format format

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARINE_WERROR=$(WERROR)
	cmake --build build -j $(JOBS)

run: build
	./build/src/app/tessarine

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS) --timeout 300

test-sanitize: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSARINE_ENGINE_ONLY=ON -DTESSARINE_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS) --timeout 300

# The libFuzzer targets (clang; Qt linked uninstrumented): build, run every regression input and seed once,
# then fuzz each target for FUZZ_SECONDS.
fuzz-build: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTESSARINE_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS)

fuzz-ci: fuzz-build
	bash tests/fuzz/run.sh regress build-fuzz
	FUZZ_SEED=$(FUZZ_SEED) bash tests/fuzz/run.sh fuzz build-fuzz $(FUZZ_SECONDS)

check-format:
	$(FORMAT_FILES) | xargs -r clang-format --dry-run --Werror

format:
	$(FORMAT_FILES) | xargs -r clang-format -i

bench: build
	@for b in build/bench/*_bench; do [ -x "$$b" ] || continue; \
	  case "$$b" in *soak_bench) "$$b" --minutes $(SOAK_MINUTES) ;; *) "$$b" ;; esac; done

clean:
	rm -rf build build-asan build-fuzz
