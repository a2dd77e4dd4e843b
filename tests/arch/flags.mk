# Read together with the top Makefile: prints the kernel's compiler and
# flags, so the ARM test runner compiles its programs exactly like the kernel.
.PHONY: archtest-flags
archtest-flags:
	@echo 'CXX=$(KCXX)'
	@echo 'CC=$(KCC)'
	@echo 'LD=$(KLD)'
	@echo 'CXXFLAGS=$(KCXXFLAGS)'
	@echo 'AFLAGS=$(KAFLAGS)'
