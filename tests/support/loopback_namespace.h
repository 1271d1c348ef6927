#pragma once
// Moves the calling thread into a network namespace of its own that has only
// the loopback interface, up. Threads it starts afterwards live there too, so
// servers on fixed ports can run in many tests at once. The namespace goes
// with the last thread in it. false when namespaces cannot be made here.
namespace camd::test {

bool enter_loopback_namespace();

}  // namespace camd::test
