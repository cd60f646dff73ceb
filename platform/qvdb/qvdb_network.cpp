// Readers and writers of the network settings rows.

#include "platform/qvdb/qvdb_network.h"

#include <cstring>

#include "platform/qvdb/qvdb.h"

namespace {

// Moves the network settings between caller structs and database rows. Most settings are a single
// row, so two templates do the null check, take the size from the struct type and use key 0. The
// network row is shared by a two-port and a bonded form, so a form's writer runs a transaction
// that reads the stored row, overlays its own fields and writes the result. Push events are read
// as a batch, and a parameter's presence is found by probing with two defaults.
template <class T>
int read_single(const char *db, const char *kind, T *row)
{
    return row ? qvdb_read(db, kind, row, sizeof *row, 0, 0) : -1;
}

template <class T>
int write_single(const char *db, const char *kind, const T *row)
{
    return row ? qvdb_write(db, kind, row, sizeof *row) : -1;
}

enum class net_form : uint8_t { multi, bond };

// Carries the arguments of write_network_form through the single void pointer that a transaction
// callback receives.
struct net_change {
    const char *db;
    const network_info *in;
    net_form form;
};

// Each form owns its fields; the other form, the host name and the reserved bytes stay as
// stored.
int merge_network_txn(void *ctx)
{
    const auto *c = static_cast<const net_change *>(ctx);
    network_info row;
    std::memset(&row, 0, sizeof row);
    // Reading first gives the fields this form does not own their stored values; if it fails,
    // nothing is written, since the zeroed row would wipe them.
    if (read_network(c->db, &row) != 0)
        return -1;
    // The mode is shared by both forms, so it is taken from the caller in either case.
    row.mode = c->in->mode;
    if (c->form == net_form::multi) {
        row.eth0 = c->in->eth0;
        row.eth1 = c->in->eth1;
        row.eth0_v6 = c->in->eth0_v6;
        row.eth1_v6 = c->in->eth1_v6;
        row.eth0_ip6networkType = c->in->eth0_ip6networkType;
        row.eth1_ip6networkType = c->in->eth1_ip6networkType;
        row.defaultRoute = c->in->defaultRoute;
    } else {
        row.primaryNet = c->in->primaryNet;
        row.bond = c->in->bond;
        row.bond_v6 = c->in->bond_v6;
        row.bond_ip6networkType = c->in->bond_ip6networkType;
    }
    // Writes the full merged row, so a field missing from the branches above keeps its stored
    // value, whatever the caller put in it.
    return write_network(c->db, &row);
}

int write_network_form(const char *db, const network_info *row, net_form form)
{
    if (!row)
        return -1;
    // The change holds pointers to the caller's data and lives on this stack frame, so it is valid
    // just for the duration of the transaction call.
    net_change c{db, row, form};
    return qvdb_transaction(db, merge_network_txn, &c);
}

} // namespace

int read_time(const char *db, time_info *row) { return read_single(db, "time", row); }
int write_time(const char *db, const time_info *row) { return write_single(db, "time", row); }

int read_network(const char *db, network_info *row) { return read_single(db, "network", row); }
int write_network(const char *db, const network_info *row) { return write_single(db, "network", row); }

int read_network_mode(const char *db, int *mode)
{
    if (!mode)
        return -1;
    // Read into a local row so that *mode changes only after a successful read.
    network_info row;
    std::memset(&row, 0, sizeof row);
    if (read_network(db, &row) != 0)
        return -1;
    *mode = row.mode;
    return 0;
}

int read_network_muti(const char *db, network_info *row) { return read_network(db, row); }
int write_network_muti(const char *db, const network_info *row) { return write_network_form(db, row, net_form::multi); }
int read_network_bond(const char *db, network_info *row) { return read_network(db, row); }
int write_network_bond(const char *db, const network_info *row) { return write_network_form(db, row, net_form::bond); }

int read_port(const char *db, port_info *row) { return read_single(db, "port", row); }
int write_port(const char *db, const port_info *row) { return write_single(db, "port", row); }

int read_push_msg_events(const char *db, push_msg_event *rows, int *count)
{
    if (!rows || !count || *count < 0)
        return -1;
    // On entry *count is the room in rows, and the read below overwrites it with its result, so
    // the limit is taken out first. A count of 100 is cut to 64.
    int max = *count > QVDB_PUSH_ROWS ? QVDB_PUSH_ROWS : *count;
    // Zero room counts as success, without touching the database.
    if (max == 0)
        return 0;
    return qvdb_read_many(db, "push_msg_event", rows, sizeof *rows, max, count, 0);
}

int write_push_msg_event(const char *db, const push_msg_event *row) { return write_single(db, "push_msg_event", row); }

int read_push_msg_nvr_event(const char *db, push_msg_nvr_event *row) { return read_single(db, "push_msg_nvr_event", row); }
int write_push_msg_nvr_event(const char *db, const push_msg_nvr_event *row)
{
    return write_single(db, "push_msg_nvr_event", row);
}

int read_pppoe(const char *db, pppoe_info *row) { return read_single(db, "pppoe", row); }
int write_pppoe(const char *db, const pppoe_info *row) { return write_single(db, "pppoe", row); }
int read_ddns(const char *db, ddns_info *row) { return read_single(db, "ddns", row); }
int write_ddns(const char *db, const ddns_info *row) { return write_single(db, "ddns", row); }
int read_email(const char *db, email_info *row) { return read_single(db, "email", row); }
int write_email(const char *db, const email_info *row) { return write_single(db, "email", row); }
int read_multicast(const char *db, multicast_info *row) { return read_single(db, "multicast", row); }
int write_multicast(const char *db, const multicast_info *row) { return write_single(db, "multicast", row); }
int read_snmp(const char *db, snmp_info *row) { return read_single(db, "snmp", row); }
int write_snmp(const char *db, const snmp_info *row) { return write_single(db, "snmp", row); }

int check_param_key(const char *db, const char *key)
{
    // The parameter reader gives the default for an absent key: a key is absent only when
    // two different defaults both come back.
    char a[4], b[4];
    // One probe would not do: a stored value equal to "\x01" looks like the first default. The
    // second probe then returns "\x01" again instead of "\x02", which shows that the key exists.
    if (get_param_value(db, key, a, sizeof a, "\x01") != 0 || get_param_value(db, key, b, sizeof b, "\x02") != 0)
        return -1;
    return std::strcmp(a, "\x01") == 0 && std::strcmp(b, "\x02") == 0 ? -1 : 0;
}

int add_param_value(const char *db, const char *key, const char *value) { return set_param_value(db, key, value); }
