#!/usr/bin/env python3
# Prepares a DaVinci Resolve project for Vantel Studio: library, project, timeline format, bins with the new
# clips, keywords, proxies and triage colours. Called as "python3 resolve_prep.py <request.json>"; the last line
# printed is the reply, one JSON object: "ok", "code" ("autre_projet" when another project is open and the request
# may only touch the open one), "message" (French, shown to the user).
import json
import os
import sys
import time

COLOURS = {"keep": "Green", "reject": "Red"}
STARTUP_WAIT = 60  # seconds


def reply(ok, message, code=None):
    answer = {"ok": ok, "message": message}
    if code:
        answer["code"] = code
    sys.stdout.flush()
    print(json.dumps(answer, ensure_ascii=False), flush=True)
    sys.exit(0 if ok else 1)


def connect():
    try:
        import DaVinciResolveScript as dvr
    except Exception as error:  # the module is missing or its library does not load
        reply(False, "Module de script de Resolve introuvable (%s)." % error, "module")
    # A Resolve started just before this script takes a while to open its scripting interface.
    resolve = dvr.scriptapp("Resolve")
    deadline = time.monotonic() + STARTUP_WAIT
    while resolve is None and time.monotonic() < deadline:
        time.sleep(2)
        resolve = dvr.scriptapp("Resolve")
    if resolve is None:
        reply(False, "Resolve ne répond pas à son interface de script : ouvre Resolve et choisis Préférences › "
                     "Système › Général › Script externe : Local.", "resolve_absent")
    return resolve


def use_library(manager, request):
    host = request.get("serverHost")
    if host:
        wanted = {"DbType": "PostgreSQL", "DbName": request.get("serverLibrary") or request.get("library") or "",
                  "IpAddress": host}
    elif request.get("library"):
        wanted = {"DbType": "Disk", "DbName": request["library"]}
    else:
        return
    current = manager.GetCurrentDatabase() or {}
    if current.get("DbName") == wanted["DbName"] and current.get("DbType") == wanted["DbType"]:
        return
    if not manager.SetCurrentDatabase(wanted):
        reply(False, "Resolve n'ouvre pas la bibliothèque « %s »." % wanted["DbName"], "bibliotheque")


def open_project(manager, request):
    name = request["projectName"]
    current = manager.GetCurrentProject()
    if current is not None and current.GetName() == name:
        return current, False
    if request.get("onlyIfOpen"):
        reply(False, "Le projet « %s » n'est pas ouvert dans Resolve : la préparation attend son ouverture." % name,
              "autre_projet")
    use_library(manager, request)
    project = manager.LoadProject(name)
    if project is not None:
        return project, False
    project = manager.CreateProject(name)
    if project is None:
        reply(False, "Resolve ne crée pas le projet « %s »." % name, "projet")
    return project, True


def set_format(project, request):
    project.SetSetting("timelineResolutionWidth", str(request["timelineWidth"]))
    project.SetSetting("timelineResolutionHeight", str(request["timelineHeight"]))
    fps = request["fps"]
    project.SetSetting("timelineFrameRate", str(int(fps)) if float(fps).is_integer() else str(fps))


def bin_for(pool, path):
    folder = pool.GetRootFolder()
    for part in [p for p in path.split("/") if p]:
        found = None
        for sub in folder.GetSubFolderList() or []:
            if sub.GetName() == part:
                found = sub
                break
        folder = found or pool.AddSubFolder(folder, part)
        if folder is None:
            reply(False, "Resolve ne crée pas le chutier « %s »." % path, "chutier")
    return folder


def clips_of(folder):
    clips = {}
    for item in folder.GetClipList() or []:
        clips[item.GetClipProperty("File Path")] = item
    return clips


def main():
    if len(sys.argv) != 2:
        reply(False, "Requête Resolve manquante.", "requete")
    try:
        with open(sys.argv[1], encoding="utf-8") as handle:
            request = json.load(handle)
    except (OSError, ValueError) as error:
        reply(False, "Requête Resolve illisible (%s)." % error, "requete")

    resolve = connect()
    manager = resolve.GetProjectManager()
    project, created = open_project(manager, request)
    if created:
        set_format(project, request)
    pool = project.GetMediaPool()

    for folder in request.get("folders") or []:
        bin_for(pool, folder)

    keywords = request.get("keywords") or {}
    proxies = request.get("proxies") or {}
    marks = request.get("marks") or {}
    added = 0
    items = {}
    for name, paths in sorted((request.get("bins") or {}).items()):
        folder = bin_for(pool, name)
        present = clips_of(folder)
        missing = [p for p in paths if p not in present and os.path.exists(p)]
        if missing:
            pool.SetCurrentFolder(folder)
            for item in pool.ImportMedia(missing) or []:
                present[item.GetClipProperty("File Path")] = item
                added += 1
        for path in paths:
            if path in present:
                items[path] = present[path]

    for path, words in keywords.items():
        if path in items and words:
            items[path].SetMetadata("Keywords", ", ".join(words))
    linked = 0
    for path, proxy in proxies.items():
        if path in items and os.path.exists(proxy) and items[path].LinkProxyMedia(proxy):
            linked += 1
    for path, mark in marks.items():
        if path not in items:
            continue
        if mark in COLOURS:
            items[path].SetClipColor(COLOURS[mark])
        else:
            items[path].ClearClipColor()
    manager.SaveProject()

    parts = ["%d clip%s ajouté%s" % (added, "s" if added > 1 else "", "s" if added > 1 else "")]
    if linked:
        parts.append("%d proxy%s lié%s" % (linked, "s" if linked > 1 else "", "s" if linked > 1 else ""))
    reply(True, "projet « %s » prêt (%s)." % (request["projectName"], ", ".join(parts)))


if __name__ == "__main__":
    main()
