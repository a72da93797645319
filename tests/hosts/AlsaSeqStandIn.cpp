// Preloaded into a host that opens the ALSA sequencer at start (Qtractor's MIDI engine refuses to start
// without one) on machines without /dev/snd/seq: it answers every snd_seq_* call that takes a sequencer
// handle as an empty sequencer would. No client, no event ever arrives; sent events are dropped. The
// info records (snd_seq_*_info_t and the like) stay libasound's own: only handles are faked here.
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

namespace {

struct FakeSequencer {
    int pipeEnds[2] = {-1, -1}; // a descriptor to poll that never becomes readable
    int nextPort = 0;
    int nextQueue = 0;
};

// The size of one of libasound's opaque records, asked from libasound itself.
std::size_t recordSize(const char* sizeofFunction) {
    using SizeFn = std::size_t (*)();
    auto fn = reinterpret_cast<SizeFn>(dlsym(RTLD_DEFAULT, sizeofFunction));
    return fn ? fn() : 0;
}

void clearRecord(void* record, const char* sizeofFunction) {
    if (record) {
        std::memset(record, 0, recordSize(sizeofFunction));
    }
}

FakeSequencer* fake(void* handle) {
    return static_cast<FakeSequencer*>(handle);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int snd_seq_open(void** handle, const char*, int, int) {
    auto* seq = new FakeSequencer;
    if (pipe(seq->pipeEnds) != 0) {
        delete seq;
        return -errno;
    }
    *handle = seq;
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_close(void* handle) {
    FakeSequencer* seq = fake(handle);
    close(seq->pipeEnds[0]);
    close(seq->pipeEnds[1]);
    delete seq;
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_client_id(void*) {
    return 128; // the first number the kernel gives an application client
}

__attribute__((visibility("default"))) int snd_seq_set_client_name(void*, const char*) {
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_alloc_queue(void* handle) {
    return fake(handle)->nextQueue++;
}

__attribute__((visibility("default"))) int snd_seq_free_queue(void*, int) {
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_control_queue(void*, int, int, int, void*) {
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_create_simple_port(void* handle, const char*, unsigned,
                                                                      unsigned) {
    return fake(handle)->nextPort++;
}

__attribute__((visibility("default"))) int snd_seq_delete_simple_port(void*, int) {
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_drain_output(void*) {
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_drop_input(void*) {
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_drop_output(void*) {
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_event_input(void*, void** event) {
    if (event) {
        *event = nullptr;
    }
    return -EAGAIN;
}

__attribute__((visibility("default"))) int snd_seq_event_input_pending(void*, int) {
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_event_output(void*, void*) {
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_event_output_direct(void*, void*) {
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_get_any_client_info(void*, int, void* info) {
    clearRecord(info, "snd_seq_client_info_sizeof");
    return -ENOENT;
}

__attribute__((visibility("default"))) int snd_seq_get_any_port_info(void*, int, int, void* info) {
    clearRecord(info, "snd_seq_port_info_sizeof");
    return -ENOENT;
}

__attribute__((visibility("default"))) int snd_seq_get_port_info(void*, int, void* info) {
    clearRecord(info, "snd_seq_port_info_sizeof");
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_set_port_info(void*, int, void*) {
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_get_queue_status(void*, int, void* status) {
    clearRecord(status, "snd_seq_queue_status_sizeof");
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_get_queue_tempo(void*, int, void* tempo) {
    clearRecord(tempo, "snd_seq_queue_tempo_sizeof");
    // A skew of 1 (base 0x10000), as the kernel reports for a new queue.
    using SetFn = void (*)(void*, unsigned);
    if (auto setSkew = reinterpret_cast<SetFn>(dlsym(RTLD_DEFAULT, "snd_seq_queue_tempo_set_skew"))) {
        setSkew(tempo, 0x10000);
    }
    if (auto setBase = reinterpret_cast<SetFn>(dlsym(RTLD_DEFAULT, "snd_seq_queue_tempo_set_skew_base"))) {
        setBase(tempo, 0x10000);
    }
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_set_queue_tempo(void*, int, void*) {
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_set_queue_timer(void*, int, void*) {
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_poll_descriptors_count(void*, short) {
    return 1;
}

__attribute__((visibility("default"))) int snd_seq_poll_descriptors(void* handle, pollfd* fds, unsigned space,
                                                                    short events) {
    if (space < 1 || !fds) {
        return 0;
    }
    fds[0].fd = fake(handle)->pipeEnds[0];
    fds[0].events = events;
    fds[0].revents = 0;
    return 1;
}

__attribute__((visibility("default"))) int snd_seq_query_next_client(void*, void*) {
    return -ENOENT;
}

__attribute__((visibility("default"))) int snd_seq_query_next_port(void*, void*) {
    return -ENOENT;
}

__attribute__((visibility("default"))) int snd_seq_query_port_subscribers(void*, void*) {
    return -ENOENT;
}

__attribute__((visibility("default"))) int snd_seq_remove_events(void*, void*) {
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_subscribe_port(void*, void*) {
    return 0;
}

__attribute__((visibility("default"))) int snd_seq_unsubscribe_port(void*, void*) {
    return 0;
}

} // extern "C"
