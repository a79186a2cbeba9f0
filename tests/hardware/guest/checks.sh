# Check functions for test scripts run in the VM (sourced by bash before the
# script). Every check prints one result line that the host counts:
#   PASS name
#   FAIL name: what went wrong
#   SKIP name: why it did not run
# followed, on failure, by the command's output indented with "    | ".
# Commands run with a time limit (VM_CHECK_TIMEOUT seconds, default 120),
# so one hung program fails its check instead of the whole boot.

export VM_DATA=/test/data VM_MEDIA=/test/media VM_BIN=/cdkit/bin
VM_CHECK_TIMEOUT=${VM_CHECK_TIMEOUT:-120}
_vm_out=/tmp/vm-check.out

pass() { echo "PASS $1"; }
fail() { echo "FAIL $1: $2"; }
skip() { echo "SKIP $1: $2"; }
note() { echo "# $*"; }

# Runs a command into $_vm_out and sets _vm_status; shell functions run as
# they are, programs under the time limit. Busybox timeout would run its own
# applet for a bare name (dd, cmp), so it is handed the program's full path.
_vm_run() {
    local program
    if [[ $(type -t "$1") == function ]]; then
        "$@" >"$_vm_out" 2>&1
    elif program=$(type -P "$1"); then
        timeout "$VM_CHECK_TIMEOUT" "$program" "${@:2}" >"$_vm_out" 2>&1
        _vm_status=$?
        if ((_vm_status == 143)); then
            echo "(stopped by the ${VM_CHECK_TIMEOUT} s time limit of checks)" >>"$_vm_out"
        fi
        return
    else
        echo "$1: command not found" >"$_vm_out"
        _vm_status=127
        return
    fi
    _vm_status=$?
}

_vm_fail_with_output() {
    fail "$1" "$2"
    head -n 40 "$_vm_out" | sed 's/^/    | /'
}

# expect NAME [--status N] [--match ERE]... [--no-match ERE]... -- COMMAND...
# Runs COMMAND once and checks its exit status (any when not given) and its
# standard output and error together against the patterns.
expect() {
    local name=$1 status="" match=() no_match=() pattern
    shift
    while [[ $# -gt 0 && $1 != -- ]]; do
        case $1 in
            --status) status=$2 ;;
            --match) match+=("$2") ;;
            --no-match) no_match+=("$2") ;;
            *) fail "$name" "expect: unknown option $1"; return 1 ;;
        esac
        shift 2
    done
    shift
    _vm_run "$@"
    if [[ -n $status && $_vm_status != "$status" ]]; then
        _vm_fail_with_output "$name" "$* exited $_vm_status, expected $status"
        return 1
    fi
    for pattern in "${match[@]}"; do
        if ! grep -qE -- "$pattern" "$_vm_out"; then
            _vm_fail_with_output "$name" "$* printed nothing matching /$pattern/"
            return 1
        fi
    done
    for pattern in "${no_match[@]}"; do
        if grep -qE -- "$pattern" "$_vm_out"; then
            _vm_fail_with_output "$name" "$* printed /$pattern/"
            return 1
        fi
    done
    pass "$name"
}

# check NAME COMMAND...: passes when COMMAND exits 0.
check() {
    local name=$1
    shift
    expect "$name" --status 0 -- "$@"
}

# expect_equal NAME EXPECTED ACTUAL
expect_equal() {
    if [[ $2 == "$3" ]]; then
        pass "$1"
    else
        fail "$1" "expected '$2', got '$3'"
        return 1
    fi
}

# show COMMAND...: runs COMMAND and logs its output (the first VM_SHOW_LINES
# lines, default 40) and status, no verdict.
show() {
    local lines
    echo "\$ $*"
    _vm_run "$@"
    head -n "${VM_SHOW_LINES:-40}" "$_vm_out" | sed 's/^/    | /'
    lines=$(wc -l <"$_vm_out")
    if ((lines > ${VM_SHOW_LINES:-40})); then
        echo "    | ($((lines - ${VM_SHOW_LINES:-40})) more lines)"
    fi
    echo "    (exit $_vm_status)"
}

# Device nodes of the SCSI device at H:C:T:L (host 0 = primary channel,
# host 1 = secondary, target 0 = master, 1 = slave); empty when absent.
# Numbers shift with the devices attached, so look them up rather than
# assume /dev/sg1.
sg_at() {
    local node=(/sys/class/scsi_device/"$1"/device/scsi_generic/*)
    [[ -e ${node[0]} ]] && echo "/dev/${node[0]##*/}"
}
block_at() {
    local node=(/sys/class/scsi_device/"$1"/device/block/*)
    [[ -e ${node[0]} ]] && echo "/dev/${node[0]##*/}"
}
