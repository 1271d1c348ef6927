#pragma once
// ISP and sensor: open and close the ISP, add and enable the image sensor, and
// the tuning calls of the camera pipeline.
//
// Host stand-in:
//  - The sensor is synthetic. IMP_ISP_AddSensor accepts a description whose
//    name is both a sensor the stand-in knows and the one named in the device
//    root's "/proc/jz/sinfo/info" (what the camera's sensor driver detected);
//    anything else fails with -1. Known sensors and their native modes:
//    jxq03p, jxq03, sc3335, sc3336, sc3338 2304x1296; jxf23, sc2335, sc223a,
//    gc2053, sc2336, gc2083, mis2008 1920x1080; gc4653, sc401ai, sc4336,
//    mis4001, jxk06 2560x1440; all 20 frames per second natively.
//  - IMP_ISP_EnableSensor starts the sensor: a test picture (four coloured
//    quadrants with a moving diagonal texture and a little noise, and across
//    the middle a band with the wall-clock time, the frame counter and a
//    moving box) made in real time at the sensor's frame rate. It is rendered
//    directly at each frame-source channel's size, which is equivalent to
//    capturing at full size and scaling.
//  - Mounting: sc3335, sc401ai, sc3336, sc3338 and sc4336 sit upside down on
//    the board, so without flips they deliver the scene turned by half a
//    circle (upside down and mirrored); the other sensors deliver it upright.
//  - Tuning: vertical flip turns the sensor's picture upside down, horizontal
//    flip mirrors it, night running mode makes it grey (no colour); the
//    sensor frame rate (1 to 30 a second, 20 until set) sets the picture
//    rate. The picture controls show in the picture, 128 leaving it as drawn:
//    brightness moves the luma up or down, contrast stretches it around
//    mid-grey, saturation scales the colour, sharpness scales the fine
//    diagonal texture. Anti-flicker and highlight depress are stored and read
//    back only. The exposure and white-balance readings are fixed plausible
//    values (day and night differ). Tuning calls fail with -1 until
//    IMP_ISP_EnableTuning.
#include <imp/imp_common.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  TX_SENSOR_CONTROL_INTERFACE_I2C = 1,
  TX_SENSOR_CONTROL_INTERFACE_SPI = 2,
} IMPSensorControlBusType;

typedef struct {
  char type[20];       // the sensor driver's I2C device type (the sensor name)
  int addr;            // 7-bit I2C address
  int i2c_adapter_id;  // I2C bus number
} IMPI2CInfo;

// The sensor description given to IMP_ISP_AddSensor / IMP_ISP_DelSensor.
typedef struct {
  char name[32];
  IMPSensorControlBusType cbus_type;
  IMPI2CInfo i2c;
  unsigned short rst_gpio;
  unsigned short pwdn_gpio;
  unsigned short power_gpio;
} IMPSensorInfo;

int IMP_ISP_Open(void);
int IMP_ISP_Close(void);
int IMP_ISP_AddSensor(IMPSensorInfo *pinfo);
int IMP_ISP_DelSensor(IMPSensorInfo *pinfo);
int IMP_ISP_EnableSensor(void);
int IMP_ISP_DisableSensor(void);
int IMP_ISP_EnableTuning(void);
int IMP_ISP_DisableTuning(void);

typedef enum {
  IMPISP_TUNING_OPS_MODE_DISABLE = 0,
  IMPISP_TUNING_OPS_MODE_ENABLE = 1,
} IMPISPTuningOpsMode;

typedef enum {
  IMPISP_RUNNING_MODE_DAY = 0,
  IMPISP_RUNNING_MODE_NIGHT = 1,
} IMPISPRunningMode;

typedef enum {
  IMPISP_ANTIFLICKER_DISABLE = 0,
  IMPISP_ANTIFLICKER_50HZ = 1,
  IMPISP_ANTIFLICKER_60HZ = 2,
} IMPISPAntiflickerAttr;

// Exposure reading; the camera code uses the first word.
typedef struct {
  uint32_t ev;          // total exposure value
  uint32_t expr_us;     // exposure time, microseconds
  uint32_t ev_log2;
  uint32_t again;       // analogue gain
  uint32_t dgain;       // digital gain
  uint32_t gain_log2;
} IMPISPEVAttr;

typedef enum {
  ISP_CORE_WB_MODE_AUTO = 0,
  ISP_CORE_WB_MODE_MANUAL = 1,
} IMPISPWBMode;

// White-balance statistics: red and blue gains.
typedef struct {
  IMPISPWBMode mode;
  uint16_t rgain;
  uint16_t bgain;
} IMPISPWB;

int IMP_ISP_Tuning_SetSensorFPS(uint32_t fps_num, uint32_t fps_den);
int IMP_ISP_Tuning_GetSensorFPS(uint32_t *fps_num, uint32_t *fps_den);
int IMP_ISP_Tuning_SetBrightness(unsigned char bright);
int IMP_ISP_Tuning_GetBrightness(unsigned char *pbright);
int IMP_ISP_Tuning_SetContrast(unsigned char contrast);
int IMP_ISP_Tuning_GetContrast(unsigned char *pcontrast);
int IMP_ISP_Tuning_SetSaturation(unsigned char sat);
int IMP_ISP_Tuning_GetSaturation(unsigned char *psat);
int IMP_ISP_Tuning_SetSharpness(unsigned char sharpness);
int IMP_ISP_Tuning_GetSharpness(unsigned char *psharpness);
int IMP_ISP_Tuning_SetISPRunningMode(IMPISPRunningMode mode);
int IMP_ISP_Tuning_GetISPRunningMode(IMPISPRunningMode *pmode);
int IMP_ISP_Tuning_SetAntiFlickerAttr(IMPISPAntiflickerAttr attr);
int IMP_ISP_Tuning_GetAntiFlickerAttr(IMPISPAntiflickerAttr *pattr);
int IMP_ISP_Tuning_SetISPHflip(IMPISPTuningOpsMode mode);  // mirror
int IMP_ISP_Tuning_GetISPHflip(IMPISPTuningOpsMode *pmode);
int IMP_ISP_Tuning_SetISPVflip(IMPISPTuningOpsMode mode);  // upside down
int IMP_ISP_Tuning_GetISPVflip(IMPISPTuningOpsMode *pmode);
int IMP_ISP_Tuning_SetHiLightDepress(uint32_t strength);
int IMP_ISP_Tuning_GetHiLightDepress(uint32_t *strength);
int IMP_ISP_Tuning_GetEVAttr(IMPISPEVAttr *attr);
int IMP_ISP_Tuning_GetWB_Statis(IMPISPWB *wb);

#ifdef __cplusplus
}
#endif
