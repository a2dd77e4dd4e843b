// The image's own parameter table in host tests that link the boot-line
// parser but no parameters: an empty table (its start is its end).
asm(".pushsection .rodata\n"
    ".weak __start___param\n"
    ".weak __stop___param\n"
    ".balign 4\n"
    "__start___param:\n"
    "__stop___param:\n"
    ".popsection");
