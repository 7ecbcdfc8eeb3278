# The two commands of the README: `make run` and `make test`. Both install what is missing
# (Debian 12 packages), build, and then start the program or run every test.
BUILD ?= build
PACKAGES := cmake make g++ qt6-base-dev libgif-dev xvfb xauth xdotool xclip x11-utils fonts-liberation2 chromium \
	desktop-file-utils appstream dpkg-dev
SHELL := /bin/bash
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps build run test fuzz package clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do \
		dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing missing packages:" $$missing; \
		$(SUDO) apt-get update && \
		$(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$$(nproc)

run: build
	@if [ -z "$$WAYLAND_DISPLAY" ] && { [ -z "$$DISPLAY" ] || ! xdpyinfo >/dev/null 2>&1; }; then \
		echo "make run: no display to show the window on (DISPLAY is '$$DISPLAY'); try: xvfb-run -a $(BUILD)/tintwright"; \
		exit 1; \
	fi
	$(BUILD)/tintwright

test: build
	cd $(BUILD) && ctest --output-on-failure -j$$(nproc)
	@if echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' \
			| clang++ -x c++ -fsanitize=fuzzer -o /dev/null - >/dev/null 2>&1; then \
		$(MAKE) --no-print-directory fuzz; \
	else \
		echo "fuzz: skipped, no clang with libFuzzer here"; \
	fi

# The tag replacement under libFuzzer for FUZZ_SECONDS, from the seeds in fuzz/corpus.
FUZZ_SECONDS ?= 30
fuzz: deps
	cmake -S . -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTINTWRIGHT_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD)-fuzz --target fuzz_tagreplace -j$$(nproc)
	corpus=$$(mktemp -d) && cp fuzz/corpus/* "$$corpus" && \
		$(BUILD)-fuzz/fuzz/fuzz_tagreplace -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -print_final_stats=1 "$$corpus" 2>&1 | tail -n 12; \
		status=$${PIPESTATUS[0]}; rm -rf "$$corpus"; exit $$status

# A Debian package, build/tintwright_<version>_amd64.deb, its dependencies computed from the
# program's libraries; its contents are checked against what must be in it.
package: build
	cd $(BUILD) && cpack
	@deb=$$(ls -t $(BUILD)/tintwright_*_amd64.deb | head -n 1); \
	contents=$$(dpkg-deb --contents "$$deb"); \
	for file in ./usr/bin/tintwright ./usr/share/applications/org.example.tintwright.desktop \
	            ./usr/share/metainfo/org.example.tintwright.metainfo.xml \
	            ./usr/share/icons/hicolor/48x48/apps/org.example.tintwright.png \
	            ./usr/share/icons/hicolor/scalable/apps/org.example.tintwright.svg ./usr/share/man/man1/tintwright.1.gz; do \
		echo "$$contents" | grep -q " $$file$$" || { echo "package: $$file missing from $$deb"; exit 1; }; \
	done; \
	echo "package: $$deb holds the program, its desktop entry, metadata and icons"; \
	dpkg-deb --field "$$deb" Depends

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz
