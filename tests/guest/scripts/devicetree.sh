# The device tree in sysfs: a directory per node, a file per property with
# its raw bytes, the /proc link, and the boot blob whole.
readlink /proc/device-tree
[ /proc/device-tree/ -ef /sys/firmware/devicetree/base ] && echo "same directory"
cd /sys/firmware/devicetree/base
ls -d chosen pl011@9000000
tr '\0' ' ' < pl011@9000000/compatible; echo
od -An -tx1 '#address-cells'
stat -c '%n %a %s' '#address-cells' pl011@9000000/reg
od -An -tx1 pl011@9000000/reg
od -An -tx1 -N4 /sys/firmware/fdt
stat -c '%a' /sys/firmware/fdt
size=$(od -An -tu1 -j4 -N4 /sys/firmware/fdt | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
[ "$size" -eq "$(wc -c < /sys/firmware/fdt)" ] && echo "the blob is whole"
(echo x > pl011@9000000/compatible) 2>/dev/null || echo "read-only"
# A device made from the tree: its alias and uevent variables.
cat /sys/bus/platform/devices/a000000.virtio_mmio/modalias
grep -E '^(DRIVER|OF_NAME|OF_COMPATIBLE_0|MODALIAS)=' /sys/bus/platform/devices/a000000.virtio_mmio/uevent
cat /sys/bus/amba/devices/9000000.pl011/uevent | grep -E '^(DRIVER|AMBA_ID)='
