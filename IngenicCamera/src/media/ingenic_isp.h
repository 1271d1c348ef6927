#pragma once
// The image sensor and the image signal processor: bring-up, tear-down and the
// image controls of the camera module. Wrappers return 1 for success and 0 for
// failure unless noted.
#include "camera_param.h"
#include "ingenic_video_attr.h"

// Opens the ISP, adds and enables the sensor, starts the media system and the
// tuning, then applies the start-up image settings. Failures are logged only;
// returns 0.
int ingenic_isp_init(isp_info *isp, ingenic_video_attr *attr);
// Stops tuning and the media system, then the sensor and the ISP. Returns 0.
int ingenic_isp_uninit(ingenic_video_attr *attr);

// Sensor frame rate, then sharpness, contrast, saturation, brightness; stops at
// the first failure.
int ingenic_isp_SetImage(int brightness, int saturation, int contrast, int sharpness, int fps);
// mode 0 day, 1 night; any other mode is refused with 0.
int Ingenic_System_Isp_Mode_Set(int mode);
int ingenic_isp_SetImageDayMode();
int ingenic_isp_SetImageNightMode();
// mode 0 off, 1 50 Hz, 2 60 Hz.
int ingenic_isp_SetFlickerMode(int mode);
int ingenic_isp_GetFlickerMode(int *mode);
// Vertical flip then horizontal mirror; 0 at the first failure.
int ingenic_isp_Setflip(int flip, int mirror);
// Exposure and white-balance readings: 0 / -1.
int ingenic_isp_GetExpo(int *expo);
int ingenic_isp_GetWB(int *rgain, int *bgain);

int ingenic_isp_SetBrightness(int value);
int ingenic_isp_SetSaturation(int value);
int ingenic_isp_SetContrast(int value);
int ingenic_isp_SetSharpness(int value);
int ingenic_isp_SetSensorFPS(int fps);
int ingenic_isp_GetBrightness(int *value);
int ingenic_isp_GetSaturation(int *value);
int ingenic_isp_GetContrast(int *value);
int ingenic_isp_GetSharpness(int *value);
int ingenic_isp_GetSensorFPS(int *fps);
int ingenic_isp_GetRunningMode(int *mode);
int ingenic_isp_GetHflip(int *mirror);
int ingenic_isp_GetVflip(int *flip);
