# SPDX-License-Identifier: GPL-3.0-or-later

# Front door: `make run` and `make test` each set up a fresh Debian 12
# machine (missing packages through apt-get), configure, build, then run.

BUILD ?= build
JOBS ?= $(shell nproc)
# The Debian packages' build and checks, which the package test runs too;
# git lists the files that go into the source package and clones for repro.
PACKAGE_PACKAGES := build-essential debhelper devscripts autopkgtest git
# The desktop suite reads the window as a screen reader does: a session bus,
# the accessibility bus and registry, and the AT-SPI client for Python.
A11Y_PACKAGES := dbus-daemon at-spi2-core python3-pyatspi
# Qt Charts needs the OpenGL module's CMake files, which its package does not
# pull in on Debian 12: hence libqt6opengl6-dev.
DEB_PACKAGES := cmake g++ make pkg-config qt6-base-dev qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev libgl-dev \
	fonts-arphic-uming fonts-arphic-ukai fonts-liberation2 fonts-dejavu-core xvfb xauth xdotool openbox x11-utils x11-apps qt6ct \
	help2man dpkg-dev file lintian desktop-file-utils appstream qt6-wayland weston python3 \
	libmosquitto-dev libssl-dev mosquitto mosquitto-clients openssl poppler-utils \
	$(A11Y_PACKAGES) $(PACKAGE_PACKAGES)
# What runs apt-get for a user who is not root.
SUDO ?= sudo

.PHONY: all deps print-deps configure build test test-package run install uninstall deb repro clean fuzz-deps fuzz test-sanitize bench-deps bench bench-long bench-floor bench-fleet

all: build

# Without root and without sudo, one line says what root has to run. apt
# waits for a package manager already at work (an automatic upgrade) instead
# of failing at once.
deps:
	@missing=$$(for p in $(DEB_PACKAGES); do \
		dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	[ -n "$$missing" ] || exit 0; \
	if [ "$$(id -u)" -eq 0 ]; then as_root=; \
	elif command -v $(SUDO) > /dev/null 2>&1; then as_root=$(SUDO); \
	else echo "Missing packages; as root, run: apt-get update && apt-get install --no-install-recommends" $$missing >&2; \
		exit 1; fi; \
	echo "Installing:" $$missing; \
	$$as_root apt-get -o DPkg::Lock::Timeout=300 update && \
	$$as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends $$missing

# The packages `make deps` installs, one a line.
print-deps:
	@printf '%s\n' $(DEB_PACKAGES)

# CONFIGURE_FLAGS: more cache settings, e.g. -DQELVO_BUILD_BENCH=ON (the
# bench targets' own); a setting stays in the build folder's cache.
configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CONFIGURE_FLAGS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# The Debian packages' build, checks and install (label "package") have a
# target of their own: they build everything again from the source.
# The suites wait on the instrument's pace (300 ms a step), not on the
# processor: all of them together take about 30 s of CPU in over 300 s of
# their time. So six run side by side for each of the JOBS cores.
TEST_JOBS ?= $(shell echo $$((6 * $(JOBS))))
test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(TEST_JOBS) -LE '^package$$'

test-package: configure
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) -L '^package$$'

# Only the tool and the simulator it starts, not the suites and benchmarks.
run: configure
	cmake --build $(BUILD) -j$(JOBS) --target qelvo qelvo-sim
	$(BUILD)/qelvo --simulate

# PREFIX=$$HOME/.local installs as an ordinary user; a leading ~ is taken
# as the home folder, as a shell that does not expand it in make's
# arguments leaves it.
PREFIX ?= /usr/local
PREFIX_DIR = $(abspath $(patsubst ~/%,$(HOME)/%,$(patsubst ~,$(HOME),$(PREFIX))))
# The folders the install makes are written down, so that uninstall can
# take them away again once they are empty.
INSTALL_RECORD = $(PREFIX_DIR)/share/doc/qelvo/made-folders
install: build
	@set -e; stage=$$(mktemp -d); trap 'rm -rf "$$stage"' EXIT; \
	DESTDIR="$$stage/tree" cmake --install $(BUILD) --prefix "$(PREFIX_DIR)" > /dev/null; \
	(cd "$$stage/tree" && find . -mindepth 1 -type d) | sed 's|^\.||' > "$$stage/folders"; \
	while IFS= read -r folder; do [ -d "$$folder" ] || echo "$$folder"; done < "$$stage/folders" > "$$stage/made"; \
	cmake --install $(BUILD) --prefix "$(PREFIX_DIR)"; \
	[ ! -f "$(INSTALL_RECORD)" ] || cat "$(INSTALL_RECORD)" >> "$$stage/made"; \
	sort -ru "$$stage/made" > "$(INSTALL_RECORD)"

# Removes what `make install` with the same PREFIX puts there: the install
# is staged in a scratch folder to learn its files, and only those go; then
# the folders the install made and the tool's own, where nothing else is
# left in them, deepest first.
uninstall: build
	@set -e; stage=$$(mktemp -d); trap 'rm -rf "$$stage"' EXIT; \
	DESTDIR="$$stage/tree" cmake --install $(BUILD) --prefix "$(PREFIX_DIR)" > "$$stage/log" || \
		{ cat "$$stage/log"; echo "Nothing removed: the install could not be staged" >&2; exit 1; }; \
	(cd "$$stage/tree" && find . ! -type d) | sed 's|^\.||' > "$$stage/files"; \
	(cd "$$stage/tree" && find . -type d -name 'qelvo*') | sed 's|^\.||' > "$$stage/folders"; \
	if [ -f "$(INSTALL_RECORD)" ]; then cat "$(INSTALL_RECORD)" >> "$$stage/folders"; echo "$(INSTALL_RECORD)" >> "$$stage/files"; fi; \
	removed=0; \
	while IFS= read -r file; do \
		if [ -e "$$file" ] || [ -L "$$file" ]; then rm -f "$$file"; echo "Removed $$file"; removed=1; fi; \
	done < "$$stage/files"; \
	sort -ru "$$stage/folders" | while IFS= read -r folder; do \
		if [ -d "$$folder" ] && rmdir "$$folder" 2> /dev/null; then echo "Removed $$folder/"; fi; \
	done; \
	[ $$removed = 1 ] || echo "Nothing of qelvo was installed under $(PREFIX_DIR)"

# The Debian source and binary packages, from the work tree's files (build
# folders and ignored files left out), in $(DEB_DIR); then lintian on them.
DEB_DIR ?= $(BUILD)/deb
MAINTAINER := $(shell sed -n "s/^Maintainer: //p" debian/control)
deb: deps debian/changelog
	tests/package/build-deb.sh . $(DEB_DIR) $(JOBS)
	lintian --pedantic -I $(DEB_DIR)/qelvo_*.changes

# The Debian changelog is made from CHANGELOG.md; the package test checks
# that the committed one is what this gives.
debian/changelog: CHANGELOG.md cmake/DebianChangelog.cmake
	cmake -DIN=CHANGELOG.md -DOUT=$@ -DPACKAGE=qelvo "-DMAINTAINER=$(MAINTAINER)" -P cmake/DebianChangelog.cmake

# The packages built twice, from two clones of HEAD at two paths, under two
# umasks, times and time zones: every .deb must come out byte for byte the same.
repro: deps
	tests/package/repro-test.sh . $(BUILD)/repro $(JOBS)

clean:
	rm -rf $(BUILD)

# Proof: fuzzing, the sanitizer suite and benchmarks. None is part of `make
# test`; each installs what it needs on top of the packages above.

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := reply_stream number_entry
FUZZ_PACKAGES := clang-14 libfuzzer-14-dev

fuzz-deps:
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(FUZZ_PACKAGES)"

# Each target runs for FUZZ_SECONDS from the committed seeds; what it learns
# stays in $(FUZZ_BUILD)/corpus, findings go to $(FUZZ_BUILD)/findings.
fuzz: deps fuzz-deps
	CXX=clang++-14 cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j$(JOBS)
	@for t in $(FUZZ_TARGETS); do \
		mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/findings/$$t; \
		echo "fuzz_$$t: $(FUZZ_SECONDS) s"; \
		$(FUZZ_BUILD)/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
			-artifact_prefix=$(FUZZ_BUILD)/findings/$$t/ \
			$(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t > $(FUZZ_BUILD)/fuzz_$$t.log 2>&1; \
		rc=$$?; \
		grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^Done ' $(FUZZ_BUILD)/fuzz_$$t.log; \
		echo "  corpus: $$(ls $(FUZZ_BUILD)/corpus/$$t | wc -l) inputs; findings: $$(ls $(FUZZ_BUILD)/findings/$$t | wc -l)"; \
		if [ $$rc -ne 0 ]; then tail -n 40 $(FUZZ_BUILD)/fuzz_$$t.log; exit $$rc; fi; \
	done

SANITIZE_BUILD ?= build-sanitize

# The whole suite with address and undefined-behaviour sanitizers.
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELVO_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	@# The suites run some programs as another user, who must read the
	@# suppressions too: a clone in root's home is not readable to them.
	@supp=$$(mktemp -d) && trap 'rm -rf "$$supp"' EXIT && chmod 755 "$$supp" && \
	cp tests/support/asan.supp tests/support/lsan.supp "$$supp" && chmod 644 "$$supp"/* && \
	cd $(SANITIZE_BUILD) && QT_QPA_PLATFORM=offscreen \
		ASAN_OPTIONS=detect_stack_use_after_return=1:strict_string_checks=1:suppressions=$$supp/asan.supp \
		LSAN_OPTIONS=suppressions=$$supp/lsan.supp:fast_unwind_on_malloc=0 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j$(JOBS) -LE '^package$$'

BENCH_PACKAGES := valgrind xvfb xauth xdotool libxcb1-dev
BENCH_RUNS ?= 3
BENCH_SECONDS ?= 60
BENCH_MINUTES ?= 60
BENCH_FLOOD_SECONDS ?= 180
XVFB_RUN := xvfb-run -a -s "-screen 0 1280x1024x24"

bench-deps:
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(BENCH_PACKAGES)"

# The build with the benchmarks in it.
BENCH_BUILD := $(MAKE) --no-print-directory build CONFIGURE_FLAGS=-DQELVO_BUILD_BENCH=ON

# The tool against the simulator on a virtual X screen, BENCH_RUNS times
# each with steady lamps, with all lamps blinking, and blinking with the
# pointer on a button; then the poll steps under callgrind. The tables also
# go to $(BUILD)/bench/latest.md.
bench: bench-deps
	@$(BENCH_BUILD)
	$(XVFB_RUN) $(BUILD)/bench/qelvo-bench --runs $(BENCH_RUNS) --seconds $(BENCH_SECONDS) \
		--out $(BUILD)/bench/latest.md
	$(BUILD)/bench/qelvo-bench-cli $(BUILD) 20 | tee $(BUILD)/bench/latest-cli.md

# Flood: resident memory before and after BENCH_FLOOD_SECONDS of one-byte
# noise at the line's rate; then growth: resident memory every minute over
# BENCH_MINUTES minutes of polling, and its slope after the warm-up. Beside
# them, on a virtual screen of its own, the same growth with the trend
# window, the record and the trace (--outputs).
bench-long: bench-deps
	@$(BENCH_BUILD)
	$(XVFB_RUN) $(BUILD)/bench/qelvo-bench --long $(BENCH_MINUTES) --runs 1 --outputs \
		--out $(BUILD)/bench/latest-long-outputs.md > $(BUILD)/bench/long-outputs.out 2>&1 & outputs=$$!; sleep 3; \
	$(XVFB_RUN) $(BUILD)/bench/qelvo-bench --flood $(BENCH_FLOOD_SECONDS) --long $(BENCH_MINUTES) --runs 1 \
		--out $(BUILD)/bench/latest-long.md; status=$$?; \
	wait $$outputs || status=1; cat $(BUILD)/bench/long-outputs.out; exit $$status

# The tool against the plain program of bench/floor, side by side, each on
# its own Xvfb and simulator: ratios of processor time, X server time and
# resident memory pooled over FLOOR_ROUNDS rounds, the wake-ups of both,
# then instructions per poll step under callgrind, the start-up, and each
# goal against its ratio.
FLOOR_ROUNDS ?= 10
FLOOR_SECONDS ?= 20
bench-floor: bench-deps
	@$(BENCH_BUILD)
	ROUNDS=$(FLOOR_ROUNDS) SECONDS_PER_ROUND=$(FLOOR_SECONDS) START_ROUNDS=$(FLOOR_ROUNDS) CALLGRIND=1 \
		bench/floor/floor-bench.sh $(BUILD) > $(BUILD)/bench/floor.md; \
		status=$$?; cat $(BUILD)/bench/floor.md; exit $$status

# FLEET lanes (200), each a qelvo-sim and a `qelvo-cli watch` publishing to
# one local mosquitto, for SECONDS (60), after the same lanes without a
# broker: messages a second at the broker, the readings' latency, the
# broker's processor time and memory, the tools' processor time.
FLEET_PACKAGES := mosquitto mosquitto-clients libmosquitto-dev python3
bench-fleet:
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(FLEET_PACKAGES)"
	@$(MAKE) --no-print-directory configure CONFIGURE_FLAGS=-DQELVO_BUILD_BENCH=ON
	cmake --build $(BUILD) -j$(JOBS) --target qelvo-cli qelvo-sim qelvo-fleet-sub
	bench/fleet/fleet-bench.sh $(BUILD) > $(BUILD)/bench/fleet.md; \
		status=$$?; cat $(BUILD)/bench/fleet.md; exit $$status
