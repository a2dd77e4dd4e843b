# busybox's insmod, lsmod and rmmod on the test modules.
insmod /lib/modules/modtest_base.ko count=3 greeting=shell
echo "insmod: exit $?"
lsmod | grep -q "^modtest_base " && echo "lsmod: lists modtest_base"
cat /sys/module/modtest_base/parameters/count /sys/module/modtest_base/parameters/greeting
cat /sys/module/modtest_base/initstate
insmod /lib/modules/modtest_user.ko
echo "insmod modtest_user: exit $?"
grep "^modtest_base " /proc/modules | cut -d' ' -f3,4,5
rmmod modtest_base 2>/dev/null
echo "rmmod of a used module: exit $?"
rmmod modtest_user
rmmod modtest_base
echo "rmmod: exit $?"
lsmod | grep -q "^modtest_base " || echo "lsmod: modtest_base gone"
grep -c " T do_one_initcall$" /proc/kallsyms
