/*
 * Gathers the static per-CPU variables of a test binary into one output
 * section, as the image's linker script does, so that a fixture can give
 * each CPU a copy of a small span. The host's default script would scatter
 * them through .data, each beside its own object's data (far apart under
 * AddressSanitizer, whose red zones swell .data). A test links it with
 * target_link_options(<test> PRIVATE -Wl,-T,${NORVA_ROOT}/tests/host/percpu.ld).
 */
SECTIONS
{
	.data..percpu : ALIGN(64) {
		PROVIDE(__per_cpu_start = .);
		*(.data..percpu..first)
		*(.data..percpu..page_aligned)
		*(.data..percpu..read_mostly)
		*(.data..percpu)
		*(.data..percpu..shared_aligned)
		PROVIDE(__per_cpu_end = .);
	}
}
INSERT BEFORE .data;
