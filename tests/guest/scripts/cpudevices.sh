# The CPU devices under /sys/devices/system/cpu: the masks, the supported
# maximum, the feature alias, the vulnerability files and each CPU's
# topology directory.
cd /sys/devices/system/cpu
cat online possible present offline kernel_max
ls -d cpu*
cut -d: -f1-4 modalias
grep -c ':feature:,' modalias
cat vulnerabilities/meltdown
ls cpu0/topology
readlink cpu0/subsystem
