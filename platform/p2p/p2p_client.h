#pragma once
// Stand-in for the maker's P2P relay client: plain TCP and an identity cipher (an
// encrypted message is as long as the plain one); the key-file calls succeed. A relay
// ends its answer by closing the connection. Connecting and every transfer give up after
// ten seconds.

#include <cstdint>

// handle: the relay connection. 0 on success.
int socket_create(int domain, int type, int protocol, int *handle);
// Connects to an IPv4 address text and port: 0 when connected.
int socket_connect(int handle, const char *ipv4, int port);
void socket_destroy(int handle);

int p2p_create_keyfile(void);
int p2p_cli_switch_keyfile(int handle);

// Sends len bytes (work: a scratch buffer of work_size bytes): the bytes sent, or negative.
int p2p_send(int handle, const void *data, int len, void *work, int work_size);
// Receives up to len bytes into out (out_size bytes) until len arrived or the relay closed:
// the bytes received, or negative on a failure or time-out.
int p2p_recv(int handle, void *work, int len, void *out, int out_size);

// The encrypted length of a plain message of n bytes.
int rsa_cal_ensize(int n);
