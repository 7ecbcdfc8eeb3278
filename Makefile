# The two commands of the README: `make run` and `make test`. Both install what is missing
# (Debian 12 packages), build, and then start the program or run every test.
BUILD ?= build
PACKAGES := cmake make g++ qt6-base-dev xvfb xauth xdotool xclip x11-utils fonts-liberation2
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps build run test clean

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
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$$(nproc)

clean:
	rm -rf $(BUILD)
