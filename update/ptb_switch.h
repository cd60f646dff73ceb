#pragma once
// Boot switching, record display and the single-variable setters of the command line.
// Every change goes through the loaded boot environment and is saved to both copies.

#include "update/ptable.h"

// Writes every record of t whose name is the partition name of its index; 0, or the OR of
// the failures.
int set_env_mtd_table(const env_mtd_table *t);

// Writes "bootargs" and "bootcmd" (each when not empty) in one save: both change or
// neither does. 0 or -1.
int set_env_cmdline(const env_mtd_table *t);

// Output of the options "show" and "version".
int display_info(void);
void display_version(void);

// Points "bootcmd" and "bootargs" at copy 1, copy 2 or (0) the other copy. 0 or -1.
int set_env_boot(int which);
// set_env_boot, then a reboot; -1 without a reboot when the switch failed.
int set_switch_filesys(unsigned which);
int set_boot_state(int done);
int set_cmdline_memory(int megabytes);

int set_ptb_cmdline(const char *text);
int set_ptb_sn(const char *text);
int set_ptb_bootdelay(unsigned value);
int set_ptb_pri_file(const char *text);
int set_ptb_tftpd_ip(const char *text);
int set_ptb_eth_mac(const char *text);
int set_ptb_eth_ip(const char *text);
int set_ptb_eth_netmask(const char *text);
int set_ptb_eth_gateway(const char *text);
int set_ptb_wifi_mac(const char *text);
int set_ptb_wifi_ip(const char *text);
int set_ptb_wifi_netmask(const char *text);
int set_ptb_wifi_gateway(const char *text);
int set_ptb_uboot_version(const char *text);
int set_ptb_autoboot(unsigned value);
int set_ptb_autodownload(unsigned value);
int set_ptb_pri_addr(unsigned value);

// 1 when the stored "bootargs" and "bootcmd" fit the table's copies (a switch or update
// must never write back a cut command line); else a message and 0.
int env_cmdlines_fit(void);
