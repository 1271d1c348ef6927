/*
 * Turns one event of the master into a line of text. The kind decides which fields are read and
 * what they mean, so the same value field is a slot in one line and a byte count in another.
 */
#include "master_events.h"

#include <cstdio>

namespace camd::recsim {

std::string describe(const MasterEvent &e) {
  char line[160];
  // Copies widened to unsigned, which is what the %u and %#x conversions below expect of their
  // arguments.
  const unsigned id = e.station, v = e.value, seqn = e.seqn, aux = e.aux;
  // Each kind must fill the line itself: there is no default text, so a new enumerator needs its
  // own case here.
  switch (e.kind) {
    case MasterEventKind::kBeacon: std::snprintf(line, sizeof(line), "beacon, slot %u", v); break;
    case MasterEventKind::kPoll:
      std::snprintf(line, sizeof(line), "poll %#x, slot index %u, seqn %u", id, v, seqn);
      break;
    case MasterEventKind::kPollLost:
      std::snprintf(line, sizeof(line), "poll %#x, seqn %u: not acknowledged", id, seqn);
      break;
    case MasterEventKind::kLinkUp: std::snprintf(line, sizeof(line), "station %#x: link up", id); break;
    case MasterEventKind::kLinkDown:
      // Only kDownSent reads as an ended link; any other value is shown as a lost one.
      std::snprintf(line, sizeof(line), "station %#x: %s", id,
                    v == kDownSent ? "link ended (STOP/BREAK sent)" : "link lost (not heard)");
      break;
    case MasterEventKind::kTouch: std::snprintf(line, sizeof(line), "touch from %#x, seqn %u", id, seqn); break;
    case MasterEventKind::kStop: std::snprintf(line, sizeof(line), "stop to %#x, seqn %u", id, seqn); break;
    case MasterEventKind::kBreak: std::snprintf(line, sizeof(line), "break to %#x, seqn %u", id, seqn); break;
    case MasterEventKind::kData:
      // The byte count is the payload alone, since the master takes off the length prefix before
      // it reports the event.
      std::snprintf(line, sizeof(line), "data from %#x, header type %u, %u bytes", id, aux, v);
      break;
    case MasterEventKind::kAirLoss: std::snprintf(line, sizeof(line), "air lost %u of the master's packets", v); break;
    case MasterEventKind::kPairingBeacon:
      std::snprintf(line, sizeof(line), "pairing beacon, session %u, id group %#x", v, aux);
      break;
    case MasterEventKind::kPairingAnswered:
      std::snprintf(line, sizeof(line), "pairing: camera answered, session %u", v);
      break;
    case MasterEventKind::kPairingUserSent:
      std::snprintf(line, sizeof(line), "pairing: sent %u bytes of user data", v);
      break;
    case MasterEventKind::kPairingData:
      std::snprintf(line, sizeof(line), "pairing: %u bytes of user data from the camera", v);
      break;
    case MasterEventKind::kPairingMismatch:
      std::snprintf(line, sizeof(line), "pairing: packet of another session %u", v);
      break;
    // Any value but 0 reads as on.
    case MasterEventKind::kPower: std::snprintf(line, sizeof(line), "power %s", v != 0 ? "on" : "off"); break;
  }
  return line;
}

}  // namespace camd::recsim
