// Memory consumer ids and pool ids of the memory manager.
#pragma once

#include <cstdint>

namespace MemConsumer {
inline constexpr std::uint8_t UNKNOWN_MEMCONSUMER = 100;
inline constexpr std::uint8_t DCLLIB = 101;
inline constexpr std::uint8_t DCLLIB_STRING = 102;
inline constexpr std::uint8_t DCLLIB_TREE = 103;
inline constexpr std::uint8_t DCLLIB_ALIEN = 104;
inline constexpr std::uint8_t HMI = 105;
inline constexpr std::uint8_t HMI_CONTROLLER = 106;
inline constexpr std::uint8_t HMI_DISPLAY = 107;
inline constexpr std::uint8_t HMI_DATAPREP = 108;
inline constexpr std::uint8_t HMI_DATA = 109;
inline constexpr std::uint8_t HMI_SCSM = 110;
inline constexpr std::uint8_t APPLICATIONFRAMEWORK = 111;
inline constexpr std::uint8_t APPLICATIONFRAMEWORK_RM = 112;
inline constexpr std::uint8_t APPLICATIONFRAMEWORKBASE = 113;
inline constexpr std::uint8_t APPLICATIONITEM = 114;
inline constexpr std::uint8_t CFC_TRACING = 115;
inline constexpr std::uint8_t DCFINTERPRETER = 116;
inline constexpr std::uint8_t DCFINTERPRETER_TYPE = 117;
inline constexpr std::uint8_t RUNTIMEOBJECTS = 118;
inline constexpr std::uint8_t ISDC = 119;
inline constexpr std::uint8_t ISDC_FOOTPRINT = 120;
inline constexpr std::uint8_t ACL = 121;
inline constexpr std::uint8_t ACL_BASE = 122;
inline constexpr std::uint8_t ACL_CREATOR = 123;
inline constexpr std::uint8_t ACL_MEM_ACL_SETTING_OUTPUT = 124;
inline constexpr std::uint8_t ACL_SFB_INPUTS = 125;
inline constexpr std::uint8_t ACL_OUTPUT_PROXY = 126;
inline constexpr std::uint8_t ACL_INPUT_PROXY = 127;
inline constexpr std::uint8_t ACL_SETTING_PROXY = 128;
inline constexpr std::uint8_t ACL_CONTROLLABLE_PROXY = 129;
inline constexpr std::uint8_t ACL_SDC_TO_ISDC_CONVERSION = 130;
inline constexpr std::uint8_t ACL_ISDC_TO_SDC_CONVERSION = 131;
inline constexpr std::uint8_t ACL_SDC_CONVERSION_CREATOR = 132;
inline constexpr std::uint8_t ACL_SDC_CONVERSION = 133;
inline constexpr std::uint8_t ACL_SFB_SETTINGS = 134;
inline constexpr std::uint8_t ACL_SFB = 135;
inline constexpr std::uint8_t ACL_MISC = 136;
inline constexpr std::uint8_t ACL_MEASUREMENT = 137;
inline constexpr std::uint8_t ACL_CCB = 138;
inline constexpr std::uint8_t ACL_SDC_TO_SDC_CONVERSION = 139;
inline constexpr std::uint8_t ACL_MEAS_CYCLE_INPUT = 140;
inline constexpr std::uint8_t MEMORY_MANAGEMENT = 141;
inline constexpr std::uint8_t RECORDING = 142;
inline constexpr std::uint8_t LOG = 143;
inline constexpr std::uint8_t LOG_COM = 144;
inline constexpr std::uint8_t COM_ACSI72 = 145;
inline constexpr std::uint8_t SERVICE_SYSTEM = 146;
inline constexpr std::uint8_t SERVICE_DOWNLOAD = 147;
inline constexpr std::uint8_t SERVICE_TRACE = 148;
inline constexpr std::uint8_t COM_BASE = 149;
inline constexpr std::uint8_t COM_COMLINK = 150;
inline constexpr std::uint8_t COM_COMLINKSCSM = 151;
inline constexpr std::uint8_t COM_IEC61850WSP = 152;
inline constexpr std::uint8_t COM_INFODB = 153;
inline constexpr std::uint8_t COM_IPCONFIG = 154;
inline constexpr std::uint8_t COM_STARTUP = 155;
inline constexpr std::uint8_t COM_WEBSERVER = 156;
inline constexpr std::uint8_t COM_WSB = 157;
inline constexpr std::uint8_t COM_SNMP = 158;
inline constexpr std::uint8_t COM_TUNNEL = 159;
inline constexpr std::uint8_t DRIVER_OSOP = 160;
inline constexpr std::uint8_t DRIVER_PCBLINK = 161;
inline constexpr std::uint8_t DRIVER_HWRMGNT = 162;
inline constexpr std::uint8_t DRIVER_NVRAMMGNT = 163;
inline constexpr std::uint8_t SIMULATIONUNIT = 164;
inline constexpr std::uint8_t VXWORKS_HEAP = 165;
inline constexpr std::uint8_t WRONG_CONSUMERID = 166;
inline constexpr std::uint8_t COM_MAPPING = 167;
inline constexpr std::uint8_t COM_COMOBJPARSER = 168;
inline constexpr std::uint8_t DRIVER_SUPERVISION = 169;
inline constexpr std::uint8_t COM_PROTOCOL = 170;
inline constexpr std::uint8_t FILE_SYSTEM = 171;
inline constexpr std::uint8_t HDFINTERPRETER = 172;
inline constexpr std::uint8_t MEM_OSWRAPPER = 173;
inline constexpr std::uint8_t ZB420_GOOSE = 174;
inline constexpr std::uint8_t SYSTEMTIME = 175;
inline constexpr std::uint8_t SYSTEM_STARTUP = 176;
inline constexpr std::uint8_t SESSION_MANAGER = 177;
inline constexpr std::uint8_t SETTING_CONVERSION = 178;
inline constexpr std::uint8_t USER_MANAGER = 179;
inline constexpr std::uint8_t SynchroPhasor_PMU = 180;
inline constexpr std::uint8_t COM_IEC8 = 181;
inline constexpr std::uint8_t COM_IEC8_BRCB = 182;
inline constexpr std::uint8_t COM_IEC8_MMS = 183;
inline constexpr std::uint8_t COM_IEC8_DTTELEMENT = 184;
inline constexpr std::uint8_t COM_IEC8_MAPPINGDATA = 185;
inline constexpr std::uint8_t COM_IEC8_MAPPINGENTRY = 186;
inline constexpr std::uint8_t COM_IEC8_DTTMAPPINGENTRY = 187;
inline constexpr std::uint8_t COM_IEC8_REPORTENTRY = 188;
inline constexpr std::uint8_t COM_IEC8_RTREF = 189;
inline constexpr std::uint8_t COM_IEC8_LNDATA = 190;
inline constexpr std::uint8_t COM_IEC8_PATHARRAY = 191;
inline constexpr std::uint8_t COM_IEC8_PARDB = 192;
inline constexpr std::uint8_t COM_T103 = 193;
inline constexpr std::uint8_t TIMER_AND_TIMERCONTROL = 194;
inline constexpr std::uint8_t COM_DNP = 195;
inline constexpr std::uint8_t ACL_PMU = 196;
inline constexpr std::uint8_t OPEN_SSL = 197;
inline constexpr std::uint8_t FIRST = 100;
inline constexpr std::uint8_t LAST = 197;
}  // namespace MemConsumer

namespace MemPool {
inline constexpr std::uint8_t Undefined_C = 0;
inline constexpr std::uint8_t Common_C = 1;
inline constexpr std::uint8_t NoDelete_C = 2;
inline constexpr std::uint8_t Static_C = 3;
inline constexpr std::uint8_t Temp_C = 4;
inline constexpr std::uint8_t FixedBlock_C = 5;
inline constexpr std::uint8_t IEC8_C = 6;
inline constexpr std::uint8_t IEC8_Common_C = 7;
inline constexpr std::uint8_t IEC8_WeakFB_C = 9;
inline constexpr std::uint8_t SLOTS = 10;
}  // namespace MemPool

namespace MemMgmt {
// Name of consumer id (100..197), or null for an id outside the range.
const char* GetConsumerName(int consumerId);
}  // namespace MemMgmt
