// Requests of the tool's intercom: audio for the speaker.
#include "request_kinds.h"

namespace factory_requests {

// OnStartIntercom has to run before the success Reply, since the audio lies in the buffer that the
// reply clears. A closed intercom is answered with "audioDisconnect"; empty or refused audio
// returns 0, so no reply goes out.
FACTURE_REQUEST(req_intercom_data) {
  const TlibOps *ops = ops_of(session);
  if (ops == nullptr || ops->OnIntercomState == nullptr || ops->OnStartIntercom == nullptr) return 0;
  if (ops->OnIntercomState(session, msg, client, client_length) == 0)
    return Reply(msg, client, client_length).add("Command_Param", "2997").add("RetAudio", "audioDisconnect").written();
  const Item audio = request_item(msg, "audiodata");
  if (audio.empty()) return 0;
  if (ops->OnStartIntercom(session, audio.value, audio.length) == 0) return 0;
  return Reply(msg, client, client_length).add("Command_Param", "2997").add("RetAudio", "1").written();
}

// A refusal is answered here, with "RetAudio" "0", because the Reply is begun before the slot
// runs.
FACTURE_REQUEST(req_intercom) {
  const TlibOps *ops = ops_of(session);
  if (ops == nullptr || ops->OnIntercom == nullptr) return 0;
  Reply reply(msg, client, client_length);
  reply.add("Command_Param", "3002");
  return reply.add("RetAudio", ops->OnIntercom(session) != 0 ? "1" : "0").written();
}

}  // namespace factory_requests
