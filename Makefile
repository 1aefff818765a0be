# Top-level commands. `make check`, `make demo` and `make bench` install any
# missing Debian package first, so they work on a fresh machine.
BUILD     ?= build
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
SANITIZE  ?= 0
SEED      ?= 1
CASES     ?= 200
FUZZ_JOBS ?= 4
FUZZ_BUILD := $(BUILD)-sanitize
PACKAGES  := g++ cmake make pkg-config python3 python3-numpy libgtest-dev libcfitsio-dev giza-dev libx11-dev libxres-dev \
             xvfb xdotool x11-apps imagemagick ghostscript strace libcfitsio-bin faketime

ifeq ($(SANITIZE),1)
  BUILD := $(BUILD)-sanitize
  CMAKE_FLAGS += -DTAMBOR_SANITIZE=ON
  export LSAN_OPTIONS := suppressions=$(CURDIR)/cmake/lsan.supp:print_suppressions=0
endif

# Comparison peers of `make bench`: the figures side by side need them.
BENCH_PACKAGES := python3-scipy python3-astropy python3-photutils

.PHONY: deps bench-deps build check demo bench fuzz clean

# Installs those Debian packages of the list $(1) that are not installed yet.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -eq 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

bench-deps:
	$(call install_missing,$(BENCH_PACKAGES))

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	BUILD=$(BUILD) bash demo/run.sh

bench: build bench-deps
	BUILD=$(BUILD) bash bench/run.sh

# Seeded fuzz run of the sanitizer build on damaged input files; not part of
# `make check`.  Findings are kept under $(FUZZ_BUILD)/fuzz/.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DTAMBOR_SANITIZE=ON
	LSAN_OPTIONS=suppressions=$(CURDIR)/cmake/lsan.supp:print_suppressions=0 \
	  cmake --build $(FUZZ_BUILD) -j $(JOBS)
	python3 tests/fuzz/run.py --bin $(FUZZ_BUILD)/bin --seed $(SEED) --cases $(CASES) --jobs $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize
