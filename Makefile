# Norva build: the image, the host unit tests, the guest tests and the boot.
#
#   make run [BOARD=virt|vexpress-a15] [CMDLINE="..."] [MEM=256M] [MODE=svc|hyp] [ABI=armhf|armel] [CPUS=4]
#   make test          every host unit test, a short run of every fuzzer, the analysis build
#                      and every guest test
#   make image         vmnorva and the boot files only
#   make unit | guest | analyze | fuzz | bench | bench-build | syscallbench
#   make sysfuzz [DURATION=1800] [SEED=1] [CPUS=4]   the guest system-call fuzzer, long
#   make stress [DURATION=600] [CPUS=4] [MEMCHECK=0] the guest stress suite, long

BUILD ?= build
# Fetched library sources are shared by every build folder.
DEPS := build/deps
BOARD ?= virt
MEM ?= 256M
CMDLINE ?=
MODE ?= svc
# The number of CPUs `make run` boots with.
CPUS ?= 4
# The float ABI of the shell image's busybox (armel: soft-float, armhf: hard-float).
ABI ?= armhf
JOBS ?= $(shell nproc)

CROSS := arm-none-eabi-
KCXX := $(CROSS)g++
KCC := $(CROSS)gcc
KLD := $(CROSS)ld
KOBJCOPY := $(CROSS)objcopy
KNM := $(CROSS)nm

# The image is linked at PAGE_OFFSET + TEXT_OFFSET and must be loaded at
# RAM + TEXT_OFFSET.
TEXT_OFFSET := 0x00208000
# The kernel release, as the banner and uname report it.
NORVA_RELEASE := 1.0.0

KARCH := -march=armv7ve -marm -mfloat-abi=soft -mabi=aapcs -fno-short-enums -mtp=cp15
# Every function that calls another keeps a frame-pointer chain of the
# procedure-call standard's shape, which the backtrace walker follows.
KFRAME := -mapcs-frame -fno-omit-frame-pointer
# zlib's header, for the kernel's inflate adapter (see DECOMPOBJS).
DECOMP_INC := -I$(DEPS)/zlib
KINC := -nostdinc -isystem $(shell $(KCC) -print-file-name=include) \
	-Iinclude -Iarch/arm/include -I$(BUILD)/include -Ilib/libfdt -I$(DEPS)/libfdt \
	$(DECOMP_INC)
KDEFS := -D__KERNEL__ -DTEXT_OFFSET=$(TEXT_OFFSET)
KWARN := -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers -Wno-type-limits \
	-Wno-sign-compare -Werror=implicit-fallthrough -Werror=return-type
KCOMMON := $(KARCH) $(KFRAME) $(KINC) $(KDEFS) -ffreestanding -nostdlib -fno-common \
	-fno-strict-aliasing -fno-delete-null-pointer-checks -fno-stack-protector \
	-fno-pic -fno-builtin -O2 -g -MMD -MP -ffunction-sections -fdata-sections \
	-fmacro-prefix-map=$(CURDIR)/=
KCXXFLAGS := $(KCOMMON) -std=gnu++20 -fno-exceptions -fno-rtti \
	-fno-threadsafe-statics -fno-use-cxa-atexit -fno-asynchronous-unwind-tables \
	$(KWARN) -Wno-volatile -Wno-pointer-arith -Wno-invalid-offsetof
KCFLAGS := $(KCOMMON) -std=gnu11 -Wall -Wno-unused-parameter
KAFLAGS := $(KARCH) $(KINC) $(KDEFS) -D__ASSEMBLY__ -g -MMD -MP

# Every kernel source under these folders is part of the image.
KDIRS := arch/arm init kernel mm lib drivers fs block ipc net crypto security virt sound
# The structure offsets for assembly are generated from asm-offsets.cpp,
# which is compiled to assembly only and never linked.
ASM_OFFSETS_SRC := arch/arm/kernel/asm-offsets.cpp
ASM_OFFSETS := $(BUILD)/include/generated/asm-offsets.h
KSRCS := $(filter-out $(ASM_OFFSETS_SRC),$(shell find $(KDIRS) -path arch/arm/boot -prune -o \
	\( -name '*.cpp' -o -name '*.S' \) -print 2>/dev/null | grep -v '\.lds\.S$$' | sort))
KOBJS := $(patsubst %,$(BUILD)/k/%.o,$(basename $(KSRCS)))
FDTSRCS := fdt.c fdt_ro.c fdt_wip.c fdt_rw.c fdt_sw.c fdt_strerror.c fdt_empty_tree.c fdt_addresses.c
FDTOBJS := $(patsubst %.c,$(BUILD)/k/libfdt/%.o,$(FDTSRCS))
# The decompression libraries (fetched sources, see scripts/install-deps.sh),
# compiled freestanding as C: zlib's inflate (names prefixed z_), LZ4's
# block decoder, LZO1X in its one-file form, the xz decoder with our
# lib/xz/xz_config.h. Their headers are visible to the front ends.
ZLIB_SRCS := inflate.c inftrees.c inffast.c zutil.c adler32.c crc32.c
XZ_SRCS := xz_dec_stream.c xz_dec_lzma2.c xz_dec_bcj.c
DECOMPOBJS := $(patsubst %.c,$(BUILD)/k/zlib/%.o,$(ZLIB_SRCS)) $(BUILD)/k/lz4/lz4.o \
	$(BUILD)/k/lzo/minilzo.o $(patsubst %.c,$(BUILD)/k/xz/%.o,$(XZ_SRCS))
DECOMP_CFLAGS := $(KCFLAGS) -w -I$(DEPS)/lz4 -I$(DEPS)/lzo -Ilib/xz -I$(DEPS)/xz \
	-isystem $(shell $(KCC) -print-file-name=include-fixed) \
	-U__KERNEL__ -DZ_SOLO -DZ_PREFIX -DLZ4_FREESTANDING=1 -DLZ4_memcpy=__builtin_memcpy \
	-DLZ4_memmove=__builtin_memmove -DLZ4_memset=__builtin_memset -DLZO_CFG_FREESTANDING=1
LDS_SRC := arch/arm/kernel/vmnorva.lds.S

BOARDS := virt vexpress-a15
STUB_BOARDS := virt vexpress-a15 vexpress-a9
DTBS := $(patsubst %,$(BUILD)/boot/%.dtb,$(BOARDS))
STUBS := $(patsubst %,$(BUILD)/boot/stub-%.elf,$(STUB_BOARDS))

.PHONY: all deps image kobjs unit guest test run analyze fuzz bench clean
.DEFAULT_GOAL := all
all: image

deps:
	@sh scripts/install-deps.sh $(DEPS)

image: deps
	@$(MAKE) --no-print-directory -j$(JOBS) $(BUILD)/vmnorva $(BUILD)/Image $(DTBS) $(STUBS) $(MODS)

# Compiles every kernel object without linking.
kobjs: deps
	@$(MAKE) --no-print-directory -j$(JOBS) $(KOBJS) $(FDTOBJS) $(DECOMPOBJS)

$(BUILD)/k/%.o: %.cpp
	@mkdir -p $(dir $@)
	@echo "  CXX     $<"
	@$(KCXX) $(KCXXFLAGS) -DKBUILD_MODNAME='"$(subst -,_,$(notdir $(basename $<)))"' -c $< -o $@

$(BUILD)/k/%.o: %.S $(ASM_OFFSETS)
	@mkdir -p $(dir $@)
	@echo "  AS      $<"
	@$(KCC) $(KAFLAGS) -c $< -o $@

$(BUILD)/k/libfdt/%.o: $(DEPS)/libfdt/%.c
	@mkdir -p $(dir $@)
	@echo "  CC      libfdt/$(notdir $<)"
	@$(KCC) $(KCFLAGS) -c $< -o $@

define decomp_rule
$(BUILD)/k/$(1)/%.o: $(DEPS)/$(1)/%.c
	@mkdir -p $$(dir $$@)
	@echo "  CC      $(1)/$$(notdir $$<)"
	@$$(KCC) $$(DECOMP_CFLAGS) -c $$< -o $$@
endef
$(foreach lib,zlib lz4 lzo xz,$(eval $(call decomp_rule,$(lib))))

$(BUILD)/asm-offsets.s: $(ASM_OFFSETS_SRC)
	@mkdir -p $(dir $@)
	@$(KCXX) $(KCXXFLAGS) -S $< -o $@

$(ASM_OFFSETS): $(BUILD)/asm-offsets.s scripts/asm-offsets.py
	@mkdir -p $(dir $@)
	@echo "  GEN     $@"
	@python3 scripts/asm-offsets.py $< $@

COMPILE_H := $(BUILD)/include/generated/compile.h
.PHONY: FORCE
$(COMPILE_H): FORCE
	@python3 scripts/mkcompile.py $@ $(NORVA_RELEASE) $(KCXX)
$(BUILD)/k/init/version.o $(BUILD)/k/fs/proc/version.o $(BUILD)/k/kernel/module/load.o: $(COMPILE_H)

$(BUILD)/vmnorva.lds: $(LDS_SRC)
	@mkdir -p $(dir $@)
	@$(KCC) -E -P -x c $(KAFLAGS) -MT $@ $< -o $@

# Exported symbols' version CRCs: the CRC32 of each exported name, defined
# as absolute symbols for the image's __kcrctab.
$(BUILD)/ksymcrc.lds: $(KOBJS) scripts/ksymcrc.py
	@python3 scripts/ksymcrc.py $(KNM) $(KOBJS) > $@

# The vDSO: a user-space shared object built with the same bare-metal
# compiler (position independent, no library), embedded in the image by
# arch/arm/kernel/vdso_image.S.
VDSO_DIR := arch/arm/kernel/vdso
VDSO_SO := $(BUILD)/include/generated/vdso.so
VDSO_CFLAGS := -march=armv7-a -marm -mfloat-abi=soft -mabi=aapcs -fPIC -ffreestanding -nostdlib \
	-fno-common -fno-builtin -fno-stack-protector -fomit-frame-pointer -fno-asynchronous-unwind-tables \
	-fno-unwind-tables -O2 -Wall -Wextra -Wno-unused-parameter -MMD -MP
$(BUILD)/vdso/vgettimeofday.o: $(VDSO_DIR)/vgettimeofday.c
	@mkdir -p $(dir $@)
	@echo "  VDSOCC  $<"
	@$(KCC) $(VDSO_CFLAGS) -c $< -o $@
$(BUILD)/vdso/vdso.lds: $(VDSO_DIR)/vdso.lds.S
	@mkdir -p $(dir $@)
	@$(KCC) -E -P -x c -MMD -MP -MT $@ $< -o $@
$(VDSO_SO): $(BUILD)/vdso/vgettimeofday.o $(BUILD)/vdso/vdso.lds
	@mkdir -p $(dir $@)
	@echo "  VDSO    $@"
	@$(KLD) -shared -soname=norva-vdso.so.1 --hash-style=sysv -Bsymbolic --no-undefined \
		-z max-page-size=4096 --no-warn-rwx-segments -T $(BUILD)/vdso/vdso.lds \
		$(BUILD)/vdso/vgettimeofday.o -o $(BUILD)/vdso/vdso.so.dbg
	@$(KOBJCOPY) --strip-debug --strip-unneeded $(BUILD)/vdso/vdso.so.dbg $@
$(BUILD)/k/arch/arm/kernel/vdso_image.o: $(VDSO_SO)
$(BUILD)/k/arch/arm/kernel/vdso_image.o: KAFLAGS += -Wa,-I$(BUILD)/include
-include $(BUILD)/vdso/vgettimeofday.d

# The image carries its own symbol table, which changes the addresses it
# lists: the first link has empty tables, the second the tables of the first
# (of their final size: the names do not change), the third the tables of
# the second, whose addresses no longer move. The last two must agree.
VMNORVA_LD = $(KLD) -nostdlib --gc-sections --no-warn-rwx-segments --no-enum-size-warning \
	-T $(BUILD)/vmnorva.lds -T $(BUILD)/ksymcrc.lds
VMNORVA_OBJS := $(KOBJS) $(FDTOBJS) $(DECOMPOBJS)
KALLSYMS := python3 scripts/kallsyms.py --demangle $(CROSS)c++filt

$(BUILD)/vmnorva: $(VMNORVA_OBJS) $(BUILD)/vmnorva.lds $(BUILD)/ksymcrc.lds scripts/kallsyms.py
	@echo "  LD      $@"
	@$(KALLSYMS) --empty > $(BUILD)/.tmp_kallsyms0.S
	@$(KCC) $(KAFLAGS) -c $(BUILD)/.tmp_kallsyms0.S -o $(BUILD)/.tmp_kallsyms0.o
	@$(VMNORVA_LD) -o $(BUILD)/.tmp_vmnorva0 $(VMNORVA_OBJS) $(BUILD)/.tmp_kallsyms0.o
	@echo "  KSYM    $@"
	@$(KNM) -n $(BUILD)/.tmp_vmnorva0 | $(KALLSYMS) > $(BUILD)/.tmp_kallsyms1.S
	@$(KCC) $(KAFLAGS) -c $(BUILD)/.tmp_kallsyms1.S -o $(BUILD)/.tmp_kallsyms1.o
	@$(VMNORVA_LD) -o $(BUILD)/.tmp_vmnorva1 $(VMNORVA_OBJS) $(BUILD)/.tmp_kallsyms1.o
	@$(KNM) -n $(BUILD)/.tmp_vmnorva1 | $(KALLSYMS) > $(BUILD)/.tmp_kallsyms2.S
	@$(KCC) $(KAFLAGS) -c $(BUILD)/.tmp_kallsyms2.S -o $(BUILD)/.tmp_kallsyms2.o
	@$(VMNORVA_LD) -Map $(BUILD)/vmnorva.map -o $@ $(VMNORVA_OBJS) $(BUILD)/.tmp_kallsyms2.o
	@$(KNM) -n $(BUILD)/.tmp_vmnorva1 > $(BUILD)/.tmp_vmnorva1.syms
	@$(KNM) -n $@ | cmp -s - $(BUILD)/.tmp_vmnorva1.syms || \
		{ echo "the symbol table's addresses did not settle" >&2; rm -f $@; exit 1; }

# The test modules (tests/guest/modules/NAME.cpp to $(BUILD)/modules/NAME.ko):
# compiled with the kernel's flags for a module, given their record and
# the CRCs of what they import (scripts/modpost.py), and partly linked.
VERMAGIC := $(NORVA_RELEASE) SMP mod_unload modversions ARMv7 p2v8 
MOD_SRCS := $(sort $(wildcard tests/guest/modules/*.cpp))
MODS := $(patsubst tests/guest/modules/%.cpp,$(BUILD)/modules/%.ko,$(MOD_SRCS))
MOD_EXPORTS := $(MODS:.ko=.exports)
.SECONDARY: $(MODS:.ko=.o) $(MOD_EXPORTS)
MODCXXFLAGS := $(filter-out -ffunction-sections -fdata-sections,$(KCXXFLAGS)) -DMODULE \
	-fno-unwind-tables

$(BUILD)/modules/kernel.exports: $(BUILD)/vmnorva
	@mkdir -p $(dir $@)
	@$(KNM) $< | sed -n 's/.*__kstrtab_//p' | sort -u > $@

$(BUILD)/modules/%.o: tests/guest/modules/%.cpp $(COMPILE_H)
	@mkdir -p $(dir $@)
	@echo "  CXX [M] $<"
	@$(KCXX) $(MODCXXFLAGS) -DKBUILD_MODNAME='"$*"' -c $< -o $@

$(BUILD)/modules/%.exports: $(BUILD)/modules/%.o
	@$(KNM) $< | sed -n 's/.*__kstrtab_//p' | sort -u > $@

$(BUILD)/modules/%.ko: $(BUILD)/modules/%.o $(BUILD)/modules/kernel.exports $(MOD_EXPORTS) \
		scripts/modpost.py scripts/module.lds
	@echo "  LD [M]  $@"
	@python3 scripts/modpost.py $(KNM) $< tests/guest/modules/$*.cpp $* "$(VERMAGIC)" \
		$(BUILD)/modules $(BUILD)/modules/kernel.exports $(filter-out $(BUILD)/modules/$*.exports,$(MOD_EXPORTS))
	@$(KCXX) $(MODCXXFLAGS) -DKBUILD_MODNAME='"$*"' -c $(BUILD)/modules/$*.mod.cpp \
		-o $(BUILD)/modules/$*.mod.o
	@$(KLD) -r --no-warn-rwx-segments -T scripts/module.lds -T $(BUILD)/modules/$*.crc.lds \
		-o $@.tmp $< $(BUILD)/modules/$*.mod.o
	@$(KOBJCOPY) --strip-debug $@.tmp $@
	@rm -f $@.tmp

$(BUILD)/Image: $(BUILD)/vmnorva
	@$(KOBJCOPY) -O binary $< $@

$(BUILD)/boot/%.dtb: arch/arm/boot/dts/%.dts
	@mkdir -p $(dir $@)
	@dtc -q -I dts -O dtb -o $@ $<

$(BUILD)/boot/stub-%.elf: scripts/boot/stub.S scripts/boot/boards.py
	@mkdir -p $(dir $@)
	@$(KCC) $(KARCH) -nostdlib -Wl,--no-warn-rwx-segments \
		-Wl,-Ttext=$$(python3 scripts/boot/boards.py stub-addr $*) -o $@ $<

# The shell image: busybox with its applet links and the /init of
# scripts/boot/rootfs (see scripts/boot/rootfs.py).
ROOTFS := $(BUILD)/boot/rootfs-$(ABI).cpio
$(ROOTFS): scripts/boot/rootfs.py $(shell find scripts/boot/rootfs -type f) $(DEPS)/user/$(ABI)/bin/busybox
	@echo "  ROOTFS  $@"
	@python3 scripts/boot/rootfs.py $(BUILD) $(ABI) $@

run: image
	@$(MAKE) --no-print-directory $(ROOTFS)
	@python3 scripts/boot/boot.py --build $(BUILD) --board $(BOARD) --mem $(MEM) \
		--mode $(MODE) --initrd $(ROOTFS) --cmdline "$(CMDLINE)" --cpus $(CPUS)

# The clang analysis build checks the lock annotations that GCC ignores. It
# is no general warning gate: every other warning is off, and thread-safety
# reports are errors. The fixture proves the analysis reports an unlocked
# access (scripts/check-analysis.sh).
ANALYZE_FLAGS := --target=armv7a-none-eabi -mfloat-abi=soft -fsyntax-only \
	-std=gnu++20 -ffreestanding -fno-exceptions \
	-fno-rtti -nostdinc -Iinclude -Iarch/arm/include -I$(BUILD)/include -Ilib/libfdt \
	-I$(DEPS)/libfdt $(DECOMP_INC) -isystem $(shell $(KCC) -print-file-name=include) \
	$(KDEFS) -Wno-everything -Wthread-safety -Werror=thread-safety
ANALYZE_FIXTURE := tests/analyze/guarded_access.cpp
analyze: deps $(COMPILE_H)
	@echo "  ANALYZE $(words $(filter %.cpp,$(KSRCS))) sources (clang -Wthread-safety)"
	@printf '%s\n' $(filter %.cpp,$(KSRCS)) | \
		xargs -P$(JOBS) -n8 clang++-14 $(ANALYZE_FLAGS)
	@sh scripts/check-analysis.sh $(ANALYZE_FIXTURE) clang++-14 $(ANALYZE_FLAGS)

# The host tests: configured once (the build itself reconfigures when a
# CMakeLists.txt changes), built in one pass that prints only warnings and
# errors, then run, except the programs that passed before and have not
# changed since (tests/unit/run.py; UNIT_ALL=1 runs every one).
UNIT_HIDE := "^\[ *[0-9]+%\]|ing directory"
unit: deps
	@[ -f $(BUILD)/host/CMakeCache.txt ] || cmake -S tests/unit -B $(BUILD)/host \
		-DCMAKE_BUILD_TYPE=Debug -DNORVA_DEPS=$(CURDIR)/$(DEPS) >/dev/null
	@cmake --build $(BUILD)/host -j$(JOBS) -- --no-print-directory >$(BUILD)/host/build.log 2>&1; \
		rc=$$?; grep -v -E $(UNIT_HIDE) $(BUILD)/host/build.log; exit $$rc
	@python3 tests/unit/run.py $(BUILD)/host -j $(JOBS) $(if $(UNIT_ALL),--all)

guest: image
	@python3 tests/guest/run.py --build $(BUILD) -j $(JOBS)

test: unit fuzzcheck analyze guest archtest kitcheck
test: bench-build

# The guest tests' user-program kit: the runner and a sample program, built
# against musl for both float ABIs, run under qemu's user-mode emulator.
.PHONY: kitcheck
kitcheck: deps
	@python3 tests/guest/kit.py selftest $(BUILD)

# Bare-metal ARM test programs of the architecture code (tests/arch), on qemu.
.PHONY: archtest
archtest: kobjs
	@python3 tests/arch/run.py --build $(BUILD) -j $(JOBS)

# Throughput of the ARM memory primitives (tests/arch/bench); not part of test.
.PHONY: archbench
archbench: kobjs
	@python3 tests/arch/run.py --build $(BUILD) --bench -j 1

# The guest's null system call (getppid) beside the bare SVC trap of the same
# emulated CPU, as a ratio; not part of test.
.PHONY: syscallbench
syscallbench: image kobjs
	@python3 scripts/syscall-bench.py $(BUILD)

# The fuzzers build in their own folder, so the plain unit-test build never
# registers them. `make fuzz` runs each for FUZZ_SECONDS; `make test` builds
# every one and runs each for a few seconds over its corpus (fuzzcheck).
FUZZ_SECONDS ?= 60
fuzz: deps
	@cmake -S tests/unit -B $(BUILD)/fuzz -DCMAKE_BUILD_TYPE=Debug -DNORVA_FUZZ=ON \
		-DNORVA_FUZZ_SECONDS=$(FUZZ_SECONDS) -DNORVA_DEPS=$(CURDIR)/$(DEPS) >/dev/null
	@cmake --build $(BUILD)/fuzz -j$(JOBS) --target fuzz -- --no-print-directory
	@cd $(BUILD)/fuzz && ctest -L fuzz -j$(JOBS) --output-on-failure

# The long guest runs (tests/guest/longrun.py): the system-call fuzzer for
# DURATION seconds from SEED, and the stress suite for DURATION seconds.
# CPUS sets the case's CPU count where the harness boots more than one;
# MEMCHECK=0 leaves out the stress suite's check that free memory comes back.
.PHONY: sysfuzz stress
sysfuzz: image
	@python3 tests/guest/longrun.py --build $(BUILD) $(if $(CPUS),--cpus $(CPUS)) \
		sysfuzz $(or $(DURATION),1800) --seed $(or $(SEED),1)
stress: image
	@python3 tests/guest/longrun.py --build $(BUILD) $(if $(CPUS),--cpus $(CPUS)) \
		$(if $(filter 0,$(MEMCHECK)),--no-memory-check) stress $(or $(DURATION),600)

.PHONY: fuzzcheck
fuzzcheck:
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=5

# The benchmarks build in their own folder, unsanitized and optimised;
# make test builds them without running them, so a broken one fails there.
.PHONY: bench-build
bench-build: deps
	@sh scripts/install-deps.sh $(DEPS) bench
	@cmake -S tests/unit -B $(BUILD)/bench -DCMAKE_BUILD_TYPE=Release -DNORVA_BENCH=ON >/dev/null
	@cmake --build $(BUILD)/bench -j$(JOBS) --target benchmarks -- --no-print-directory 2>&1 | \
		grep -v -E "^\[ *[0-9]+%\]|ing directory" || true
	@cmake --build $(BUILD)/bench -j$(JOBS) --target benchmarks >/dev/null

bench: bench-build
	@python3 scripts/run-benchmarks.py $(BUILD)/bench

clean:
	rm -rf $(BUILD)/k $(BUILD)/host $(BUILD)/bench $(BUILD)/boot $(BUILD)/vmnorva* $(BUILD)/Image $(BUILD)/guest

-include $(KOBJS:.o=.d) $(BUILD)/asm-offsets.d
