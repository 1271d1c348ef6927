/*
 * Builds the radio, then the board on a plain pointer to it, then the peer, and joins the two air
 * ports in both directions once both ends exist.
 */
#include "air_rig.h"

namespace camd::test {

AirRig::AirRig(const AirRigOptions &o, const RadioFactory &make_radio) {
  air::AirConfig c;
  c.air = o.chip_air;
  c.slot_us = o.slot_us;
  c.ack_timeout_us = o.ack_timeout_us;
  radio_ = make_radio ? make_radio(c) : std::make_unique<radio::Radio>(c);
  board_ = std::make_unique<chip::ChipBoard>(radio_.get());
  peer_ = std::make_unique<air::AirPeer>(o.peer_id, o.peer_air);
  radio_->air().set_peer(peer_->port());
  peer_->connect(radio_->air().port());
}

AirRig::~AirRig() {
  peer_.reset();
  board_.reset();
  radio_.reset();
}

}  // namespace camd::test
