#pragma once
// Recorder discovery: started with the recorder link module.
int NVR_Disconvery_Start();
