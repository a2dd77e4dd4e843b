// digest_checks.h compiled with the kernel's own headers (see norva_view_check).
#include <norva/chacha.h>
#include <norva/crc-t10dif.h>
#include <norva/crc32.h>
#include <norva/cryptohash.h>

#include "digest_checks.h"
