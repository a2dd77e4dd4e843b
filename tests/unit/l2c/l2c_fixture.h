// The outer cache tests' C entry points (l2c_kside.cpp).
#ifndef NORVA_TESTS_UNIT_L2C_FIXTURE_H
#define NORVA_TESTS_UNIT_L2C_FIXTURE_H

#ifdef __cplusplus
extern "C" {
#endif

/* A fresh controller model: its CACHE_ID, AUX_CTRL and CTRL at reset, the processor's ID. */
void kt_l2c_reset(unsigned cache_id, unsigned aux, unsigned ctrl, unsigned cpuid);
/* Probes the model as l2x0_init does, with the platform's aux value and mask. */
void kt_l2c_init(unsigned aux_val, unsigned aux_mask);
/* The register writes since the last clear, "NAME=value " each. */
const char *kt_l2c_writes(void);
void kt_l2c_clear(void);
unsigned kt_l2c_reg(unsigned off);
/* The installed outer-cache operations; 0 when the slot is empty. */
int kt_l2c_inv_range(unsigned long start, unsigned long end);
int kt_l2c_flush_range(unsigned long start, unsigned long end);
int kt_l2c_flush_all(void);
int kt_l2c_sync(void);

#ifdef __cplusplus
}
#endif

#endif
