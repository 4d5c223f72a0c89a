// Identifiers shared by Sondar.rc and the program. They are macros because the
// resource compiler only understands the preprocessor.
#pragma once

#define IDR_MAINFRAME 128

#define IDD_SONDAR_DIALOG 102
#define IDD_CONNECTION_DIALOG 134

#define IDI_SEARCH 131
#define IDI_BROWSER 132
#define IDI_SETTINGS 133

#define IDS_SOCKETS_INIT_FAILED 103
#define IDS_TIP_SEARCH 104
#define IDS_TIP_BROWSER 105
#define IDS_TIP_SETTINGS 106

#define IDC_DEVICE_LIST 1000
#define IDC_SEARCH 1005
#define IDC_OPEN_IN_BROWSER 1008
#define IDC_NETWORK_SETTINGS 1009
#define IDC_IP_ADDRESS 1011
#define IDC_IP_NETMASK 1012
#define IDC_IP_GATEWAY 1013
#define IDC_OBTAIN_AUTOMATICALLY 1014
#define IDC_USE_FOLLOWING 1015
