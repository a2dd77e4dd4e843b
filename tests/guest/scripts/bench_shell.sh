# For the record: the time from the machine's start to this shell, and the
# wall time of 1,000 short commands, each a fork and an exec.
boottime first kernel instruction to the shell
start=$(boottime)
i=0
while [ $i -lt 1000 ]; do
	/bin/true
	i=$((i + 1))
done
end=$(boottime)
awk -v s=$start -v e=$end 'BEGIN { printf "bench: 1000 fork+exec commands: %.3f s (%.2f ms each)\n", e - s, (e - s) }'
