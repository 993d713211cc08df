/* The smallest plugin that keeps a parameter as an LV2 property, as JUCE's
 * LV2 wrapper does: it passes audio through and, on its first run and on
 * every patch:Get, tells the host the property's value (0.75, not the
 * declared default 0.25) with a patch:Set on its control output. A host that
 * reads properties from the plugin then shows 0.75. */
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <stdbool.h>
#include <stdlib.h>
#include <string.h>

#define PROBE_URI "https://pellmoor.audio/plugins/orlavent-test/property-probe"

/* Per-instance state: calloc in instantiate zeroes it, so told starts false and every port pointer
   stays NULL until the host connects it. */
typedef struct
{
    const float* in[2];
    float* out[2];
    const LV2_Atom_Sequence* control;
    LV2_Atom_Sequence* notify;
    LV2_Atom_Forge forge;
    LV2_URID level, patchSet, patchGet, patchProperty, patchValue, atomFloat;
    /* Set once the first patch:Set is written, so later runs answer only an explicit patch:Get. */
    bool told;
} Probe;

static LV2_Handle instantiate (const LV2_Descriptor* descriptor, double rate, const char* path, const LV2_Feature* const* features)
{
    (void) descriptor; (void) rate; (void) path;
    LV2_URID_Map* map = NULL;
    /* Scans the NULL-terminated feature list; without urid:map neither the forge nor the URIDs can
       be set up, so instantiation fails by returning NULL. */
    for (int i = 0; features[i] != NULL; ++i)
        if (strcmp (features[i]->URI, LV2_URID__map) == 0)
            map = (LV2_URID_Map*) features[i]->data;
    if (map == NULL)
        return NULL;

    Probe* probe = (Probe*) calloc (1, sizeof (Probe));
    if (probe == NULL)
        return NULL;
    lv2_atom_forge_init (&probe->forge, map);
    probe->level = map->map (map->handle, PROBE_URI "#level");
    probe->patchSet = map->map (map->handle, LV2_PATCH__Set);
    probe->patchGet = map->map (map->handle, LV2_PATCH__Get);
    probe->patchProperty = map->map (map->handle, LV2_PATCH__property);
    probe->patchValue = map->map (map->handle, LV2_PATCH__value);
    probe->atomFloat = map->map (map->handle, LV2_ATOM__Float);
    return probe;
}

static void connect_port (LV2_Handle instance, uint32_t port, void* data)
{
    Probe* probe = (Probe*) instance;
    /* Ports 0–1 are audio inputs, 2–3 audio outputs, 4 the control atom input and 5 the notify
       atom output; any other index is ignored. */
    switch (port)
    {
        case 0: case 1: probe->in[port] = (const float*) data; break;
        case 2: case 3: probe->out[port - 2] = (float*) data; break;
        case 4: probe->control = (const LV2_Atom_Sequence*) data; break;
        case 5: probe->notify = (LV2_Atom_Sequence*) data; break;
        default: break;
    }
}

static void run (LV2_Handle instance, uint32_t numSamples)
{
    Probe* probe = (Probe*) instance;
    /* When the host processes in place, input and output share one buffer and there is nothing to
       copy. */
    for (int channel = 0; channel < 2; ++channel)
        if (probe->out[channel] != probe->in[channel])
            memcpy (probe->out[channel], probe->in[channel], numSamples * sizeof (float));

    /* The very first run reports the value unasked; any object event of type patch:Get in the
       control sequence also triggers a report. */
    bool asked = ! probe->told;
    LV2_ATOM_SEQUENCE_FOREACH (probe->control, event)
        if (lv2_atom_forge_is_object_type (&probe->forge, event->body.type)
            && ((const LV2_Atom_Object*) &event->body)->body.otype == probe->patchGet)
            asked = true;

    /* Before each run the host sets notify's atom.size to the space it provides, and the forge
       then writes the output sequence over that space. */
    const uint32_t capacity = probe->notify->atom.size;
    lv2_atom_forge_set_buffer (&probe->forge, (uint8_t*) probe->notify, capacity);
    LV2_Atom_Forge_Frame sequence;
    /* The sequence header is written on every run, even when nothing is reported, so the host
       always reads a valid, possibly empty sequence. */
    lv2_atom_forge_sequence_head (&probe->forge, &sequence, 0);
    if (asked)
    {
        LV2_Atom_Forge_Frame object;
        /* A single event at frame 0: a patch:Set object whose property is the level URID and whose
           value is the float 0.75. */
        lv2_atom_forge_frame_time (&probe->forge, 0);
        lv2_atom_forge_object (&probe->forge, &object, 0, probe->patchSet);
        lv2_atom_forge_key (&probe->forge, probe->patchProperty);
        lv2_atom_forge_urid (&probe->forge, probe->level);
        lv2_atom_forge_key (&probe->forge, probe->patchValue);
        lv2_atom_forge_float (&probe->forge, 0.75f);
        lv2_atom_forge_pop (&probe->forge, &object);
        probe->told = true;
    }
    /* Popping the sequence frame finalises its size to cover whatever was forged into it. */
    lv2_atom_forge_pop (&probe->forge, &sequence);
}

static void cleanup (LV2_Handle instance) { free (instance); }

static const LV2_Descriptor descriptor = { PROBE_URI, instantiate, connect_port, NULL, run, NULL, cleanup, NULL };

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    /* The library holds one plugin; index 0 returns it and any other index returns NULL, which
       ends the host's enumeration. */
    return index == 0 ? &descriptor : NULL;
}
