# The two entry points of the README. Both install what a fresh Debian 12 lacks first.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30

# emcc finds its JavaScript modules (acorn) there.
export NODE_PATH ?= /usr/share/nodejs

.PHONY: web test-web run test test-minimal test-release test-asan test-tsan fuzz bench deps install
# WERROR=ON (CI): any compiler warning fails the build.
WERROR ?= OFF

deps:
	bash scripts/install-deps.sh

# make install [PREFIX=/usr/local] [DESTDIR=...]: an optimised build, installed.
PREFIX ?= /usr/local
install: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	cmake --install build/release --prefix $(PREFIX)

run: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	./build/release/app/clavis $(ARGS)

test: deps
	cmake --preset debug -DCLAVIS_WERROR=$(WERROR) >/dev/null
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug

# The build with every optional backend off (JACK, ALSA, FluidSynth, fontconfig):
# it builds, runs, and its tests pass, skipping what needs a backend it lacks.
test-minimal: deps
	cmake --preset minimal >/dev/null
	cmake --build --preset minimal -j $(JOBS)
	ctest --preset minimal

# The same tests on the optimised build the program ships as (assertions off).
test-release: deps
	cmake --preset release-tests -DCLAVIS_WERROR=$(WERROR) >/dev/null
	cmake --build --preset release-tests -j $(JOBS)
	ctest --preset release-tests

# The browser build: build/web holds the page (index.html) and everything it loads;
# any static web server of that folder serves it.
# Its instruments are a sample pack in Ogg Opus (build/web/packs) rendered by the
# desktop's clavis-pack, once (again when the instruments or their renderer change).
web:
	bash scripts/install-deps.sh --web
	emcmake cmake -S . -B build/web-obj -G Ninja -DCMAKE_BUILD_TYPE=Release -DCLAVIS_WEB_OUT=$(CURDIR)/build/web >/dev/null
	cmake --build build/web-obj -j $(JOBS)
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS) --target clavis-pack
	bash scripts/web/render-packs.sh build/debug/app/clavis-pack build/web/packs

# The page in Debian's chromium, with touch (tests/web); screenshots in build/web-test-output.
test-web: web
	cd tests/web && npm test

test-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan

# ThreadSanitizer: the suite, the JACK end-to-end test included, without the tests
# that replace the allocator (they count allocations; the sanitizer owns the
# allocator), without MidiStartRoads, which compares two note paths to within an
# audio period, without the idle window's frame count in three real seconds
# (neither holds under the sanitizer's slowdown). Four tests at a time: sanitized
# JACK clients miss their deadlines when more share two cores (the JACK MIDI round
# trip plays a round again when cycles were missed while it was sent).
# tools/tsan.supp lists what is suppressed and why.
test-tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target fuzzers
	bash scripts/run-fuzzers.sh $(FUZZ_SECONDS)

bench: deps
	cmake --preset release -DCLAVIS_BENCH=ON >/dev/null
	cmake --build --preset release -j $(JOBS)
	bash scripts/run-benchmarks.sh
