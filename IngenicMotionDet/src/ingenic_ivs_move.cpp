/*
 * Wraps the SDK's motion analysis so that one group and one channel can be set up, polled and torn
 * down with simple return codes. The group has to exist before a channel is registered to it.
 * Start builds the interface, then the channel, and Stop takes them down in reverse. Between the
 * two, a result that was fetched goes back through the release call.
 */
#include "ingenic_ivs_move.h"

#include <imp/imp_log.h>
#include <unistd.h>

namespace {
constexpr const char *kTag = "ingenic_ivs_move";
}

int ingenic_IVS_Move_Init(int group) {
  if (IMP_IVS_CreateGroup(group) < 0) {
    IMP_LOG_ERR(kTag, "IMP_IVS_CreateGroup(%d) failed\n", group);
    return 0;
  }
  return 1;
}

int ingenic_IVS_Move_Exit(int group) {
  if (IMP_IVS_DestroyGroup(group) < 0) {
    IMP_LOG_ERR(kTag, "IMP_IVS_DestroyGroup(%d) failed\n", group);
    return 0;
  }
  return 1;
}

int ingenic_IVS_Move_Start(int chn, int grp, ingenic_ivs_move_block *block) {
  if (block == nullptr) return 0;
  block->interface = MoveInterfaceInit(&block->param);
  if (block->interface == nullptr) {
    IMP_LOG_ERR(kTag, "IMP_IVS_CreateGroup failed\n");
    // Only a refused parameter record gives -1; failures of the later channel steps give 0, so
    // callers can tell the two apart.
    return -1;
  }
  // A failing step undoes the steps before it, so that the next start finds
  // the channel free.
  if (IMP_IVS_CreateChn(chn, block->interface) < 0) {
    IMP_LOG_ERR(kTag, "IMP_IVS_CreateChn(%d) failed\n", chn);
  } else if (IMP_IVS_RegisterChn(grp, chn) < 0) {
    IMP_LOG_ERR(kTag, "IMP_IVS_RegisterChn(%d, %d) failed\n", grp, chn);
    IMP_IVS_DestroyChn(chn);
  } else if (IMP_IVS_StartRecvPic(chn) < 0) {
    IMP_LOG_ERR(kTag, "IMP_IVS_StartRecvPic(%d) failed\n", chn);
    IMP_IVS_UnRegisterChn(chn);
    IMP_IVS_DestroyChn(chn);
  } else {
    return 1;
  }
  DestroyMoveInterface(block->interface);
  // Keeps the block from holding a pointer to the interface just destroyed.
  block->interface = nullptr;
  return 0;
}

// A failing step returns at once and skips the later ones, so after a 0 the interface has not been
// destroyed. It goes last because the channel was created over it.
int ingenic_IVS_Move_Stop(int chn, IMPIVSInterface *interface) {
  if (IMP_IVS_StopRecvPic(chn) < 0) {
    IMP_LOG_ERR(kTag, "IMP_IVS_StopRecvPic(%d) failed\n", chn);
    return 0;
  }
  sleep(1);
  if (IMP_IVS_UnRegisterChn(chn) < 0) {
    IMP_LOG_ERR(kTag, "IMP_IVS_UnRegisterChn(%d) failed\n", chn);
    return 0;
  }
  if (IMP_IVS_DestroyChn(chn) < 0) {
    IMP_LOG_ERR(kTag, "IMP_IVS_DestroyChn(%d) failed\n", chn);
    return 0;
  }
  DestroyMoveInterface(interface);
  return 1;
}

int ingenic_IVS_Move_GetResult(int chn, IVSMoveResult **result) {
  // The -1 means no time limit, so the calling thread blocks here until a result is ready.
  if (IMP_IVS_PollingResult(chn, -1) < 0) {
    IMP_LOG_ERR(kTag, "IMP_IVS_PollingResult(%d, %d) failed\n", chn, -1);
    return 0;
  }
  void *r = nullptr;
  if (IMP_IVS_GetResult(chn, &r) < 0) {
    IMP_LOG_ERR(kTag, "IMP_IVS_GetResult(%d) failed\n", chn);
    return 0;
  }
  *result = static_cast<IVSMoveResult *>(r);
  return 1;
}

int ingenic_IVS_Move_ReleaseResult(int chn, IVSMoveResult *result) {
  return IMP_IVS_ReleaseResult(chn, result) < 0 ? 0 : 1;
}
