# How the system's processes start, shared by the demo (examples/demo.sh) and the soak
# (scripts/soak). Source it with $bin set to the folder of the built programs and
# ANDROID_BINDER_DIR to the private socket folder.

# system_program NAME: the program of one of the system's daemons.
system_program() {
  case "$1" in
    servicemanager) echo "$bin/servicemanager" ;;
    accessory_service) echo "$bin/kiro_accessory_service" ;;
    quillet_services) echo "$bin/quillet_services" ;;
    corvel_agent) echo "$bin/corvel_agent" ;;
    corvel_service) echo "$bin/corvel_service" ;;
    *) return 1 ;;
  esac
}

# system_ready_name NAME: the binder name a daemon registers last; once the service manager
# lists it, the daemon serves. The quillet services register their control after the four
# catalog accessors.
system_ready_name() {
  case "$1" in
    accessory_service) echo TalvaneMobileAccessoryService ;;
    quillet_services) echo QuilletSimControl ;;
    corvel_agent) echo com.talvane.corvel.CorvelAgentSystemService ;;
    corvel_service) echo com.talvane.corvel.CorvelService ;;
    *) return 1 ;;
  esac
}

# The order in which the system comes up: the pairing daemon's bridges look for the agent.
system_daemons="accessory_service quillet_services corvel_agent corvel_service"

# wait_manager: waits (5 s at most) until the service manager answers.
wait_manager() {
  local i
  for i in $(seq 1 100); do
    "$bin/service" list >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}

# wait_service NAME: waits (5 s at most) until the service manager lists NAME.
wait_service() {
  local i
  for i in $(seq 1 100); do
    "$bin/service" check "$1" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}
