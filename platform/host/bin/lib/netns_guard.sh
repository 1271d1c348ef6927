# Shared by the stand-ins that act on real network interfaces (sourced after
# standin.sh): they run the real busybox applets, but only inside a camera
# network namespace made by platform/host/netns/lan.sh ("camd-..."), never on
# the machine's own interfaces.
standin_ns=$(ip netns identify $$ 2>/dev/null || true)
case $standin_ns in
  camd-*) ;;
  *)
    echo "$standin_name: not inside a camera network namespace, refusing to act" >&2
    exit 1
    ;;
esac
