# Sourced by the cdserve scripts: a server started in the background, and
# the nodes it names for each image.

# Starts cdserve on the images given and waits for a line per image; the
# server's process id goes to served_pid.
serve() {
    local log=$1 count=$(($# - 1)) tries=0
    shift
    # The file exists before the loop below reads it.
    : >"$log.out"
    cdserve "$@" >"$log.out" 2>"$log.err" &
    served_pid=$!
    while (($(grep -c ' -> ' "$log.out") < count)); do
        kill -0 "$served_pid" 2>/dev/null || break
        ((++tries > 600)) && break
        sleep 0.1
    done
}

# The nodes of an image from cdserve's line: "IMAGE -> /dev/srN /dev/sgM".
nodes_of() {
    grep -F "$2 -> " "$1.out" | awk '{ print $3, $4 }'
}
