# The two commands of the README: `make run` and `make test`. Both install what is missing
# (Debian 12 packages), build, and then start the program or run every test. `make run` installs
# and builds only what the program needs; `make test` adds the test tools and builds the tests.
BUILD ?= build
RUN_PACKAGES := cmake make g++ qt6-base-dev qt6-svg-dev libgif-dev libjpeg62-turbo-dev qt6-wayland x11-utils fonts-liberation2
TEST_PACKAGES := xvfb xauth xdotool xclip chromium desktop-file-utils appstream dpkg-dev lintian weston tidy python3-html5lib libjpeg-turbo-progs dbus python3-colorspacious python3-gi gir1.2-gtk-3.0
SHELL := /bin/bash
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps test-deps configure build run test fuzz package lint-package clean

all: build

# $(call install-missing,packages): installs those of the Debian packages that are not there yet.
define install-missing
	@missing=$$(for p in $(1); do \
		dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing missing packages:" $$missing; \
		$(SUDO) apt-get update && \
		$(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install-missing,$(RUN_PACKAGES))

test-deps:
	$(call install-missing,$(RUN_PACKAGES) $(TEST_PACKAGES))

# ccache, when it is there, makes rebuilds of a fresh clone cheap; nothing needs it.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER)

build: configure
	cmake --build $(BUILD) -j$$(nproc)

run: configure
	cmake --build $(BUILD) -j$$(nproc) --target tintwright
	@if [ -z "$$WAYLAND_DISPLAY" ] && { [ -z "$$DISPLAY" ] || ! xdpyinfo >/dev/null 2>&1; }; then \
		echo "make run: no display to show the window on (DISPLAY is '$$DISPLAY'); try: xvfb-run -a $(BUILD)/tintwright (Debian package xvfb)"; \
		exit 1; \
	fi
	$(BUILD)/tintwright

test: test-deps build
	cd $(BUILD) && ctest --output-on-failure -j$$(nproc)
	@if command -v lintian >/dev/null; then $(MAKE) --no-print-directory package; else echo "lintian: skipped, not installed"; fi
	@if echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' \
			| clang++ -x c++ -fsanitize=fuzzer -o /dev/null - >/dev/null 2>&1; then \
		$(MAKE) --no-print-directory fuzz; \
	else \
		echo "fuzz: skipped, no clang with libFuzzer here"; \
	fi

# The tag replacement and the background picture reader under libFuzzer, FUZZ_SECONDS shared
# between them, from the seeds in fuzz/corpus and fuzz/corpus-background.
FUZZ_SECONDS ?= 30
fuzz: deps
	cmake -S . -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTINTWRIGHT_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD)-fuzz --target fuzz_tagreplace fuzz_background -j$$(nproc)
	corpus=$$(mktemp -d) && cp fuzz/corpus/* "$$corpus" && \
		$(BUILD)-fuzz/fuzz/fuzz_tagreplace -max_total_time=$$(( $(FUZZ_SECONDS) / 2 )) -max_len=4096 -print_final_stats=1 "$$corpus" 2>&1 | tail -n 12; \
		status=$${PIPESTATUS[0]}; rm -rf "$$corpus"; exit $$status
	corpus=$$(mktemp -d) && cp fuzz/corpus-background/* "$$corpus" && \
		$(BUILD)-fuzz/fuzz/fuzz_background -max_total_time=$$(( $(FUZZ_SECONDS) - $(FUZZ_SECONDS) / 2 )) -max_len=4096 -timeout=20 -print_final_stats=1 "$$corpus" 2>&1 | tail -n 12; \
		status=$${PIPESTATUS[0]}; rm -rf "$$corpus"; exit $$status

# A Debian package, build/tintwright_<version>_amd64.deb, its dependencies computed from the
# program's libraries; its contents are checked against what must be in it.
package: test-deps build
	cd $(BUILD) && cpack
	@deb=$$(ls -t $(BUILD)/tintwright_*_amd64.deb | head -n 1); \
	contents=$$(dpkg-deb --contents "$$deb"); \
	for file in ./usr/bin/tintwright ./usr/libexec/tintwright/tintwright-window \
	            ./usr/share/bash-completion/completions/tintwright ./usr/share/zsh/vendor-completions/_tintwright \
	            ./usr/share/applications/org.example.tintwright.desktop \
	            ./usr/share/metainfo/org.example.tintwright.metainfo.xml \
	            ./usr/share/icons/hicolor/48x48/apps/org.example.tintwright.png \
	            ./usr/share/icons/hicolor/scalable/apps/org.example.tintwright.svg ./usr/share/man/man1/tintwright.1.gz \
	            ./usr/share/doc/tintwright/copyright ./usr/share/doc/tintwright/changelog.Debian.gz; do \
		echo "$$contents" | grep -q " $$file$$" || { echo "package: $$file missing from $$deb"; exit 1; }; \
	done; \
	echo "package: $$deb holds the program, its window, completions, desktop entry, metadata, icons, copyright and change log"; \
	dpkg-deb --field "$$deb" Depends
	@$(MAKE) --no-print-directory lint-package

# Lintian's checks of the package; any error or warning fails.
lint-package:
	@deb=$$(ls -t $(BUILD)/tintwright_*_amd64.deb | head -n 1); \
	if ! command -v lintian >/dev/null; then echo "lintian: skipped, not installed"; exit 0; fi; \
	report=$$(lintian --fail-on none --display-level '>=warning' "$$deb" 2>&1 | grep '^[EW]: '); \
	counted=$$report; \
	if ! dpkg-deb --contents "$$deb" | grep -q ' ./usr/share/man/man1/tintwright\.1\.gz$$'; then \
		counted=$$(echo "$$report" | grep -v ' no-manual-page ' || true); \
		echo "lintian: the manual page of the command line is not written yet; no-manual-page is shown but not counted"; \
	fi; \
	[ -z "$$report" ] || echo "$$report"; \
	if [ -n "$$counted" ]; then echo "lintian: $$deb has errors or warnings"; exit 1; fi; \
	echo "lintian: $$deb has no other errors or warnings"

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz
