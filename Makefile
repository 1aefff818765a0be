# Top-level commands. `make check` and `make demo` install any missing Debian
# package first, so they work on a fresh machine.
BUILD     ?= build
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
SANITIZE  ?= 0
PACKAGES  := g++ cmake make pkg-config python3 libgtest-dev libcfitsio-dev giza-dev \
             xvfb xdotool x11-apps imagemagick ghostscript
# Only for `make bench`: the comparisons with scipy.
BENCH_PACKAGES := python3-scipy

ifeq ($(SANITIZE),1)
  BUILD := $(BUILD)-sanitize
  CMAKE_FLAGS += -DTAMBOR_SANITIZE=ON
  export LSAN_OPTIONS := suppressions=$(CURDIR)/cmake/lsan.supp:print_suppressions=0
endif

.PHONY: deps bench-deps build check demo bench clean

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -eq 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -q --no-install-recommends $$missing; \
	fi

bench-deps:
	@missing=""; for p in $(BENCH_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -eq 0 ] || SUDO=sudo; \
	  { $$SUDO apt-get update -q && \
	    DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -q --no-install-recommends $$missing; } || \
	  echo "Could not install$$missing: the benchmarks run without the comparisons that need it"; \
	fi

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	BUILD=$(BUILD) bash demo/run.sh

bench: build bench-deps
	BUILD=$(BUILD) bash bench/run.sh

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize
