# Functions shared by the whole-program benchmarks that run beside scrm (sourced, not run).

# Stops the benchmark when scrm is missing.
requireScrm() {
  command -v scrm >/dev/null || {
    echo "scrm is not installed (tools/install-deps.sh installs it)" >&2
    exit 1
  }
}

# The machine and its load, to print before the figures.
machineLine() {
  echo "machine: $(nproc) CPUs, $(lscpu | sed -n 's/^Model name: *//p'), load average $(cut -d' ' -f1-3 /proc/loadavg)"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs a command under /usr/bin/time, its output discarded; prints "seconds maxRSS-KB". A command
# that fails ends the benchmark with its errors.
timed() {
  /usr/bin/time -f '%e %M' -o run.time "$@" >/dev/null 2>run.err || {
    cat run.err >&2
    exit 1
  }
  cat run.time
}

# Runs a command with its standard output written to FILE; prints its wall-clock seconds (to the
# microsecond, where /usr/bin/time gives hundredths). A command that fails ends the benchmark.
secondsTo() {
  local file=$1
  shift
  local start=$EPOCHREALTIME
  "$@" >"$file" 2>run.err || {
    cat run.err >&2
    exit 1
  }
  local end=$EPOCHREALTIME
  echo "$end - $start" | bc -l
}
