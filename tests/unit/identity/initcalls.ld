/*
 * Gathers the subsystem-level start functions of the test binary, as the
 * image's linker script does, so that the fixture can run them (the user
 * records' cache comes from one).
 */
SECTIONS
{
	.initcall4.init : {
		PROVIDE(__initcall4_start = .);
		KEEP(*(.initcall4.init))
		PROVIDE(__initcall4_end = .);
	}
}
INSERT AFTER .data;
