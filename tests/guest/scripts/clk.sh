# The clock tree in debugfs: the summary table with the fixed 24 MHz clock
# that the UART and the RTC use, its own directory, and the object dump.
mount -t debugfs debugfs /sys/kernel/debug 2>/dev/null
cd /sys/kernel/debug/clk
cat clk_summary
cat clk_orphan_summary | wc -l
ls clk24mhz
cat clk24mhz/clk_rate clk24mhz/clk_accuracy clk24mhz/clk_phase clk24mhz/clk_duty_cycle
[ -e clk24mhz/clk_possible_parents ] || echo "no possible parents"
wc -c < clk24mhz/clk_flags
cut -c1-35 clk_dump
