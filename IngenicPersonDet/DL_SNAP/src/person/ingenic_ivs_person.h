#pragma once
// The person-detection kit: made from the settings, released, and handed new
// settings. Each call returns 1 on success and 0 on failure.
#include <imp/imp_ivs_persondet.h>

#include "camera_param.h"

// Builds the kit's parameter block from settings, makes the kit and runs its
// init; the interface goes to *interface.
int ingenic_IVS_PersonDet_Start(personDet_info *settings, IMPIVSInterface **interface);
// The kit's exit, then its release; the point lists handed at start go too.
int ingenic_IVS_PersonDet_Stop(IMPIVSInterface *interface);
// Writes the settings into the running kit's block (perimeter points beyond
// the snap size are clamped in settings first).
int ingenic_IVS_PersonDet_Set(personDet_info *settings, IMPIVSInterface **interface);
