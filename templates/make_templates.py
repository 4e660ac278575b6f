#!/usr/bin/python3
"""Writes the detail page templates into Templates/, one per event identifier,
and the same pages in German into sets/407/.

The pages share one layout, so they are generated from the table below;
edit the table (or a page by hand, for a site of your own) and commit the
HTML files. Standard library only:

    /usr/bin/python3 templates/make_templates.py

A template is HTML with markers "<%=" name "%>": the built-in names EVTDATE,
EVTID, EVTTYPE, EVTCAT, EVTDESC, EVTSEV, EVTSUBJ, EVTNAME, EVTREFID, EVTAVER,
EVTADESC, IMGPATH, FORECOLOR, BACKCOLOR and DEBUG, or the name of one of the
event's name/value pairs. A page asks only for pairs that every event it
serves carries; a family page (1001.html) serves every identifier of its
family that has no page of its own. The pages are written for the console's
detail pane, which renders a subset of HTML 4 and CSS: tables, font and
colour attributes, simple styles. They set no text or page colour of their
own: the pane's palette gives those, and FORECOLOR and BACKCOLOR the bands.
"""

import os

# Each page: the picture in its banner, the heading of its own section, its
# advice (info, warning or alert) and the pairs of its own section as
# (label, pair name[, "mono"]).
SIGN_IN = [("Account", "UserName"), ("Domain", "Domain"), ("Source address", "SourceIP", "mono"),
           ("Authentication", "AuthPackage")]
POLICY = [("Policy", "PolicyName"), ("Rule", "RuleID", "mono"), ("Action taken", "Action"),
          ("Program", "ProcessPath", "mono"), ("User", "UserName")]
MALWARE = [("Threat", "ThreatName", "mono"), ("Kind of threat", "ThreatType"), ("File", "FilePath", "mono"),
           ("File size (bytes)", "FileSize"), ("SHA-256", "SHA256", "mono"), ("Found by", "DetectionSource"),
           ("Action taken", "Action"), ("User", "UserName"), ("Engine version", "EngineVersion"),
           ("Signatures", "SignatureVersion")]
DEVICE = [("Device", "FriendlyName"), ("Device class", "DeviceClass"), ("Bus", "BusType"),
          ("Vendor ID", "VendorID", "mono"), ("Product ID", "ProductID", "mono"),
          ("Serial number", "SerialNumber", "mono"), ("User", "UserName")]
FIREWALL = [("Direction", "Direction"), ("Protocol", "Protocol"), ("Source", "SourceIP", "mono"),
            ("Source port", "SourcePort"), ("Destination", "DestinationIP", "mono"),
            ("Destination port", "DestinationPort"), ("Firewall rule", "RuleName")]
SERVICE = [("Service", "ServiceName", "mono"), ("Display name", "DisplayName"),
           ("State before", "PreviousState"), ("State now", "NewState"), ("Start type", "StartType"),
           ("Program", "ImagePath", "mono"), ("Runs as", "Account", "mono")]

PAGES = {
    "1001": ("auth.png", "Logon", SIGN_IN,
             ("info", "A logon to a computer of the network. Check the account and the source address "
                      "when the logon is not what you expect for this user.")),
    "1001-01": ("logon.png", "Logon",
                [("Account", "UserName"), ("Full name", "FullName"), ("Domain", "Domain"),
                 ("Logon type", "LogonType"), ("Source address", "SourceIP", "mono"),
                 ("Authentication", "AuthPackage"), ("Logon session", "LogonID", "mono")],
                ("info", "The user logged on. No action is needed unless the source address or the time is "
                         "unusual for this account; a remote logon (logon type 10) from outside the company "
                         "network deserves a check.")),
    "1001-02": ("logon_failed.png", "Failed logon",
                SIGN_IN[:3] + [("Reason", "FailureReason"), ("Failed attempts", "FailedAttempts")] + SIGN_IN[3:],
                ("warning", "A logon was refused. A single mistyped password is common; many failures for one "
                            "account, or failures for many accounts from one address, point to password "
                            "guessing. Compare the source address with the user's usual computer.")),
    "1001-02-7": ("lockout.png", "Account locked out",
                  SIGN_IN[:3] + [("Reason", "FailureReason"), ("Failed attempts", "FailedAttempts"),
                                 ("Locked for (minutes)", "LockoutMinutes")] + SIGN_IN[3:],
                  ("alert", "The account was locked after repeated failed logons. Contact the user before "
                            "unlocking it: if the user did not make these attempts, treat the source address as "
                            "hostile and reset the password.")),
    "2001": ("policy.png", "Policy", POLICY,
             ("warning", "An application control policy stopped something on this computer. Check whether the "
                         "user needs it for work before allowing it.")),
    "2001-03": ("policy.png", "Blocked program or document", POLICY + [("SHA-256", "SHA256", "mono")],
                ("warning", "A program, script or macro was blocked before it ran. Files from the Internet, "
                            "e-mail attachments and USB media are the usual sources; look up the SHA-256 in "
                            "your threat intelligence before anyone allows the file.")),
    "2001-03-6": ("web_blocked.png", "Blocked web access",
                  [("Address", "URL", "mono"), ("Web category", "WebCategory")] + POLICY,
                  ("info", "The web filter refused a page of a blocked category. No action is needed unless the "
                           "user asks for an exception or the same address is requested again and again by a "
                           "program rather than a person.")),
    "3001": ("malware.png", "Malware", MALWARE,
             ("alert", "Malware was found and dealt with. Find out how the file arrived (download, e-mail, "
                       "removable media) and scan the computer completely.")),
    "3001-01-9": ("malware_alert.png", "Malware not removed", MALWARE,
                  ("alert", "Malware was found but could not be removed: the computer must be treated as "
                            "infected. Disconnect it from the network and start the incident procedure now.")),
    "4001": ("device.png", "Device", DEVICE,
             ("info", "A device was attached to this computer. Check it against the device policy when it is "
                      "not one the user is known to use.")),
    "4001-01": ("device_connected.png", "Device connected", DEVICE,
                ("info", "A device was connected and allowed by the device policy. No action is needed.")),
    "4001-01-1": ("device_connected.png", "Storage device connected", DEVICE + [("Drive", "DriveLetter")],
                  ("info", "A USB storage device was connected and mounted. Files may have been copied to or "
                           "from it; the serial number identifies the device in later events.")),
    "4001-02": ("device_blocked.png", "Device blocked",
                DEVICE + [("Policy", "PolicyName"), ("Action taken", "Action")],
                ("warning", "The device policy refused this device. If the user needs it, add its vendor and "
                            "product ID (or its serial number) to the policy; otherwise no action is needed.")),
    "4001-02-4": ("device_readonly.png", "Device set to read-only",
                  DEVICE + [("Policy", "PolicyName"), ("Action taken", "Action")],
                  ("info", "The storage device may be read but nothing can be written to it, as the policy "
                           "requires. No action is needed.")),
    "5001": ("firewall.png", "Connection", FIREWALL,
             ("info", "The firewall blocked a connection. Single blocks are routine; many blocks from one "
                      "address suggest a scan.")),
    "5001-01-1": ("inbound.png", "Inbound connection", FIREWALL,
                  ("info", "A connection from outside was refused. Addresses outside the company network that "
                           "try many ports or many computers are scanning; consider blocking them at the "
                           "perimeter.")),
    "5001-01-2": ("outbound.png", "Outbound connection", FIREWALL + [("Program", "ProcessPath", "mono")],
                  ("warning", "A program on this computer tried to reach the Internet and was stopped. Programs "
                              "in user or ProgramData folders that call out on unusual ports are a common sign "
                              "of malware: check the program.")),
    "6001": ("service.png", "Service", SERVICE,
             ("info", "A system service changed its state. Starts and stops during updates and restarts are "
                      "normal.")),
    "6001-01-3": ("service_new.png", "New service", SERVICE,
                  ("warning", "A new service was installed. Unless a software installation was planned for this "
                              "computer, check the program and the account it runs as: installing a service "
                              "is a common way for an intruder to stay on a computer.")),
    "6001-01-7": ("service.png", "Service terminated", SERVICE,
                  ("warning", "The service ended unexpectedly. Repeated terminations point to a faulty update "
                              "or to something that stops the service on purpose, such as malware disabling "
                              "protection.")),
}

# The German set: every text of the pages above, by its English text, and
# the advice of each page by its identifier. An administrator installs a set
# into the component's one Templates folder (logview templates install
# --locale 407); a third language is one more table like this one and one
# more entry in SETS.
GERMAN_WORDS = {
    "Account": "Konto", "Domain": "Dom&auml;ne", "Source address": "Quelladresse",
    "Authentication": "Authentifizierung", "Policy": "Richtlinie", "Rule": "Regel",
    "Action taken": "Ergriffene Ma&szlig;nahme", "Program": "Programm", "User": "Benutzer",
    "Threat": "Bedrohung", "Kind of threat": "Art der Bedrohung", "File": "Datei",
    "File size (bytes)": "Dateigr&ouml;&szlig;e (Byte)", "SHA-256": "SHA-256",
    "Found by": "Gefunden von", "Engine version": "Version des Scanmoduls",
    "Signatures": "Signaturen", "Device": "Ger&auml;t", "Device class": "Ger&auml;teklasse",
    "Bus": "Bus", "Vendor ID": "Hersteller-ID", "Product ID": "Produkt-ID",
    "Serial number": "Seriennummer", "Direction": "Richtung", "Protocol": "Protokoll",
    "Source": "Quelle", "Source port": "Quellport", "Destination": "Ziel",
    "Destination port": "Zielport", "Firewall rule": "Firewall-Regel", "Service": "Dienst",
    "Display name": "Anzeigename", "State before": "Zustand vorher", "State now": "Zustand jetzt",
    "Start type": "Starttyp", "Runs as": "L&auml;uft als", "Logon": "Anmeldung",
    "Full name": "Vollst&auml;ndiger Name", "Logon type": "Anmeldetyp",
    "Logon session": "Anmeldesitzung", "Failed logon": "Fehlgeschlagene Anmeldung",
    "Reason": "Grund", "Failed attempts": "Fehlversuche", "Account locked out": "Konto gesperrt",
    "Locked for (minutes)": "Gesperrt f&uuml;r (Minuten)",
    "Blocked program or document": "Blockiertes Programm oder Dokument",
    "Blocked web access": "Blockierter Webzugriff", "Address": "Adresse",
    "Web category": "Webkategorie", "Malware": "Schadsoftware",
    "Malware not removed": "Schadsoftware nicht entfernt", "Device connected": "Ger&auml;t angeschlossen",
    "Storage device connected": "Speicherger&auml;t angeschlossen", "Drive": "Laufwerk",
    "Device blocked": "Ger&auml;t blockiert", "Device set to read-only": "Ger&auml;t schreibgesch&uuml;tzt",
    "Connection": "Verbindung", "Inbound connection": "Eingehende Verbindung",
    "Outbound connection": "Ausgehende Verbindung", "New service": "Neuer Dienst",
    "Service terminated": "Dienst beendet",
    # The parts every page has.
    "Severity": "Schweregrad", "What happened": "Was geschehen ist", "Event": "Ereignis",
    "event": "Ereignis", "When": "Zeitpunkt", "Type": "Typ", "Category": "Kategorie",
    "Subject": "Betreff", "Event ID": "Ereignis-ID", "Reference": "Referenz", "Where": "Wo",
    "Computer": "Computer", "Agent": "Agent", "Agent version": "Agent-Version",
    "Support information": "Informationen f&uuml;r den Support",
}
GERMAN_ADVICE = {
    "1001": "Eine Anmeldung an einem Computer des Netzes. Pr&uuml;fen Sie Konto und Quelladresse, "
            "wenn die Anmeldung f&uuml;r diesen Benutzer nicht zu erwarten war.",
    "1001-01": "Der Benutzer hat sich angemeldet. Es ist nichts zu tun, es sei denn, Quelladresse oder "
               "Uhrzeit sind f&uuml;r dieses Konto ungew&ouml;hnlich; eine Remote-Anmeldung (Anmeldetyp 10) "
               "von au&szlig;erhalb des Firmennetzes verdient eine Pr&uuml;fung.",
    "1001-02": "Eine Anmeldung wurde abgewiesen. Ein einzelnes vertipptes Kennwort ist h&auml;ufig; viele "
               "Fehlversuche f&uuml;r ein Konto oder f&uuml;r viele Konten von einer Adresse deuten auf "
               "Kennwortraten hin. Vergleichen Sie die Quelladresse mit dem &uuml;blichen Computer des "
               "Benutzers.",
    "1001-02-7": "Das Konto wurde nach wiederholten Fehlversuchen gesperrt. Sprechen Sie mit dem Benutzer, "
                 "bevor Sie es entsperren: Hat er diese Versuche nicht unternommen, behandeln Sie die "
                 "Quelladresse als feindlich und setzen Sie das Kennwort zur&uuml;ck.",
    "2001": "Eine Richtlinie der Anwendungskontrolle hat auf diesem Computer etwas angehalten. Pr&uuml;fen "
            "Sie, ob der Benutzer es f&uuml;r seine Arbeit braucht, bevor Sie es zulassen.",
    "2001-03": "Ein Programm, Skript oder Makro wurde blockiert, bevor es lief. Dateien aus dem Internet, "
               "E-Mail-Anh&auml;nge und USB-Medien sind die &uuml;blichen Quellen; schlagen Sie den SHA-256 "
               "in Ihren Bedrohungsdaten nach, bevor jemand die Datei zul&auml;sst.",
    "2001-03-6": "Der Webfilter hat eine Seite einer gesperrten Kategorie abgewiesen. Es ist nichts zu tun, "
                 "es sei denn, der Benutzer bittet um eine Ausnahme oder dieselbe Adresse wird immer wieder "
                 "von einem Programm statt von einem Menschen aufgerufen.",
    "3001": "Schadsoftware wurde gefunden und behandelt. Kl&auml;ren Sie, wie die Datei kam (Download, "
            "E-Mail, Wechselmedium), und durchsuchen Sie den Computer vollst&auml;ndig.",
    "3001-01-9": "Schadsoftware wurde gefunden, konnte aber nicht entfernt werden: Der Computer gilt als "
                 "infiziert. Trennen Sie ihn vom Netz und leiten Sie jetzt das Verfahren f&uuml;r "
                 "Sicherheitsvorf&auml;lle ein.",
    "4001": "An diesen Computer wurde ein Ger&auml;t angeschlossen. Pr&uuml;fen Sie es anhand der "
            "Ger&auml;terichtlinie, wenn der Benutzer es nicht bekannterma&szlig;en verwendet.",
    "4001-01": "Ein Ger&auml;t wurde angeschlossen und von der Ger&auml;terichtlinie zugelassen. Es ist "
               "nichts zu tun.",
    "4001-01-1": "Ein USB-Speicherger&auml;t wurde angeschlossen und eingebunden. Dateien k&ouml;nnen "
                 "darauf oder davon kopiert worden sein; die Seriennummer erkennt das Ger&auml;t in "
                 "sp&auml;teren Ereignissen wieder.",
    "4001-02": "Die Ger&auml;terichtlinie hat dieses Ger&auml;t abgewiesen. Braucht der Benutzer es, nehmen "
               "Sie Hersteller- und Produkt-ID (oder die Seriennummer) in die Richtlinie auf; sonst ist "
               "nichts zu tun.",
    "4001-02-4": "Das Speicherger&auml;t kann gelesen, aber nicht beschrieben werden, wie es die Richtlinie "
                 "verlangt. Es ist nichts zu tun.",
    "5001": "Die Firewall hat eine Verbindung blockiert. Einzelne Sperren sind Routine; viele Sperren von "
            "einer Adresse deuten auf einen Scan hin.",
    "5001-01-1": "Eine Verbindung von au&szlig;en wurde abgewiesen. Adressen au&szlig;erhalb des "
                 "Firmennetzes, die viele Ports oder viele Computer versuchen, scannen; erw&auml;gen Sie, "
                 "sie am Perimeter zu sperren.",
    "5001-01-2": "Ein Programm auf diesem Computer wollte das Internet erreichen und wurde angehalten. "
                 "Programme in Benutzer- oder ProgramData-Ordnern, die &uuml;ber ungew&ouml;hnliche Ports "
                 "nach au&szlig;en rufen, sind ein h&auml;ufiges Zeichen von Schadsoftware: Pr&uuml;fen Sie "
                 "das Programm.",
    "6001": "Ein Systemdienst hat seinen Zustand ge&auml;ndert. Starts und Stopps bei Updates und "
            "Neustarts sind normal.",
    "6001-01-3": "Ein neuer Dienst wurde installiert. Wenn auf diesem Computer keine Installation geplant "
                 "war, pr&uuml;fen Sie das Programm und das Konto, unter dem er l&auml;uft: Einen Dienst zu "
                 "installieren ist ein &uuml;blicher Weg f&uuml;r Eindringlinge, auf einem Computer zu "
                 "bleiben.",
    "6001-01-7": "Der Dienst endete unerwartet. Wiederholte Abbr&uuml;che deuten auf ein fehlerhaftes Update "
                 "oder auf etwas, das den Dienst absichtlich anh&auml;lt, etwa Schadsoftware, die den Schutz "
                 "abschaltet.",
}


def english(text):
    return text


# Each set: its folder below this script's, its words, its advice by page.
SETS = [
    ("Templates", english, None),
    (os.path.join("sets", "407"), lambda text: GERMAN_WORDS[text], GERMAN_ADVICE),
]

ADVICE_PICTURE = {"info": "info.png", "warning": "warning.png", "alert": "alert.png"}
# The page takes its colours from the console: text and background from the
# detail pane's palette (the page sets none), bands and boxes from the
# colour markers. The only fixed colours mark the advice's level, in a strip
# that holds no text, so that every text stays readable in a light and in a
# dark palette.
ADVICE_STRIP = {"info": "#3A7BD5", "warning": "#E0A800", "alert": "#D64541"}


def heading(text):
    return ('<table width="100%" cellspacing="0" cellpadding="3" style="margin-top: 10px;">'
            '<tr><td bgcolor="#<%=BACKCOLOR%>"><font color="#<%=FORECOLOR%>"><b>' + text +
            '</b></font></td></tr></table>')


def rows(items, words):
    out = ['<table cellspacing="0" cellpadding="3">']
    for item in items:
        label, value = words(item[0]), item[1]
        mono = len(item) > 2 and item[2] == "mono"
        cell = ('<span style="font-family: monospace;">' + value + '</span>') if mono else value
        out.append('<tr><td class="label" width="150">' + label + '</td><td>' + cell + '</td></tr>')
    out.append('</table>')
    return out


def pair(name):
    return "<%=" + name + "%>"


def page(identifier, picture, title, pairs, advice, words=english, advice_text=None):
    level, text = advice
    if advice_text is not None:
        text = advice_text[identifier]
    w = words
    lines = [
        "<html>",
        "<head>",
        "<title><%=EVTNAME%></title>",
        '<style type="text/css">',
        "body { font-family: sans-serif; font-size: 10pt; }",
        "td.label { font-weight: bold; }",
        "p.support { font-family: monospace; font-size: 8pt; }",
        "</style>",
        "</head>",
        "<body>",
        "<!-- Detail page of event " + identifier + " (" + w(title) + "), made by make_templates.py. -->",
        '<table width="100%" cellspacing="0" cellpadding="8" bgcolor="#<%=BACKCOLOR%>">',
        "<tr>",
        '<td width="56" valign="middle"><img src="<%=IMGPATH%>/' + picture + '" width="48" height="48"></td>',
        '<td valign="middle"><font color="#<%=FORECOLOR%>"><span style="font-size: 15pt; font-weight: bold;">'
        "<%=EVTNAME%></span><br><%=EVTCAT%> &#183; " + w("event") + " <%=EVTID%></font></td>",
        '<td align="right" valign="middle"><font color="#<%=FORECOLOR%>">' + w("Severity") + '<br>'
        '<span style="font-size: 13pt; font-weight: bold;"><%=EVTSEV%></span><br><%=EVTTYPE%></font></td>',
        "</tr>",
        "</table>",
        heading(w("What happened")),
        "<p><%=EVTDESC%></p>",
        '<table width="100%" cellspacing="0" cellpadding="6" bgcolor="#<%=BACKCOLOR%>">',
        '<tr><td width="4" bgcolor="' + ADVICE_STRIP[level] + '"></td>'
        '<td width="22" valign="top"><img src="<%=IMGPATH%>/' + ADVICE_PICTURE[level] +
        '" width="16" height="16"></td>',
        "<td>" + text + "</td></tr>",
        "</table>",
        heading(w("Event")),
    ]
    lines += rows([("When", pair("EVTDATE")), ("Severity", pair("EVTSEV")), ("Type", pair("EVTTYPE")),
                   ("Category", pair("EVTCAT")), ("Subject", pair("EVTSUBJ")), ("Event ID", pair("EVTID"), "mono"),
                   ("Reference", pair("EVTREFID"), "mono")], w)
    lines.append(heading(w(title)))
    lines += rows([(item[0], pair(item[1])) + tuple(item[2:]) for item in pairs], w)
    lines.append(heading(w("Where")))
    lines += rows([("Computer", pair("Workstation")), ("Agent", pair("EVTADESC")),
                   ("Agent version", pair("EVTAVER"), "mono")], w)
    lines.append(heading(w("Support information")))
    lines.append('<p class="support"><%=DEBUG%></p>')
    lines += ["</body>", "</html>"]
    return "\r\n".join(lines) + "\r\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, words, advice_text in SETS:
        folder = os.path.join(here, name)
        os.makedirs(folder, exist_ok=True)
        for identifier, (picture, title, pairs, advice) in sorted(PAGES.items()):
            text = page(identifier, picture, title, pairs, advice, words, advice_text)
            text.encode("ascii")  # the pages stay ASCII: other characters as entities
            with open(os.path.join(folder, identifier + ".html"), "w", newline="", encoding="ascii") as out:
                out.write(text)
            print(os.path.join(name, identifier + ".html"))


if __name__ == "__main__":
    main()
