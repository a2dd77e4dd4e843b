// lib_parse.h compiled with the kernel's own headers (see norva_view_check).
#include <norva/argv_split.h>
#include <norva/cmdline.h>
#include <norva/glob.h>
#include <norva/hexdump.h>
#include <norva/kasprintf.h>
#include <norva/kernel.h>
#include <norva/kstrtox.h>
#include <norva/parser.h>
#include <norva/seq_buf.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/string_helpers.h>

#include "lib_parse.h"
