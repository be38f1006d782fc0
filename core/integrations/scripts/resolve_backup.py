#!/usr/bin/env python3
# Saves the project open in DaVinci Resolve into the backup folder of the Vantel Studio project of the same name.
# Called as "python3 resolve_backup.py <request.json>" with {"stamp": "yyyy-MM-dd_HH-mm", "projects": {name: folder}};
# the last line printed is the reply: "ok", "code", "message".
import json
import os
import sys


def reply(ok, message, code=None):
    answer = {"ok": ok, "message": message}
    if code:
        answer["code"] = code
    print(json.dumps(answer, ensure_ascii=False), flush=True)
    sys.exit(0 if ok else 1)


def main():
    try:
        with open(sys.argv[1], encoding="utf-8") as handle:
            request = json.load(handle)
        stamp = request["stamp"]
        projects = request["projects"]
    except (IndexError, OSError, ValueError, KeyError, TypeError) as error:
        reply(False, "Requête de sauvegarde Resolve illisible (%s)." % error, "requete")
    try:
        import DaVinciResolveScript as dvr
    except Exception as error:
        reply(False, "Module de script de Resolve introuvable (%s)." % error, "module")
    resolve = dvr.scriptapp("Resolve")
    if resolve is None:
        reply(False, "Resolve ne répond pas à son interface de script.", "resolve_absent")
    manager = resolve.GetProjectManager()
    project = manager.GetCurrentProject()
    if project is None:
        reply(True, "aucun projet ouvert dans Resolve, rien à sauvegarder.")
    name = project.GetName()
    folder = projects.get(name)
    if not folder:
        reply(True, "le projet ouvert « %s » n'est pas un projet du tournage, rien à sauvegarder." % name)
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, "%s_%s.drp" % (name, stamp))
    manager.SaveProject()
    if not manager.ExportProject(name, target):
        reply(False, "Resolve n'exporte pas le projet « %s »." % name, "export")
    reply(True, "projet « %s » sauvegardé (%s)." % (name, os.path.basename(target)))


if __name__ == "__main__":
    main()
