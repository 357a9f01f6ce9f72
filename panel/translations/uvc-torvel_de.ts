<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AdvancedOptionsDialog</name>
    <message>
        <source>Change Capture Filter Name</source>
        <translation>Namen der Aufnahmefilter ändern</translation>
    </message>
    <message>
        <source>Set Video Capture Filter Name</source>
        <translation>Namen des Videofilters setzen</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Setzen</translation>
    </message>
    <message>
        <source>Set Audio Capture Filter Name</source>
        <translation>Namen des Audiofilters setzen</translation>
    </message>
    <message>
        <source>Clear Video Capture name</source>
        <translation>Namen des Videofilters löschen</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Clear Audio Capture name</source>
        <translation>Namen des Audiofilters löschen</translation>
    </message>
    <message>
        <source>Change Serial Number</source>
        <translation>Seriennummer ändern</translation>
    </message>
    <message>
        <source>Set Serial Number</source>
        <translation>Seriennummer setzen</translation>
    </message>
    <message>
        <source>Clear Serial Number</source>
        <translation>Seriennummer löschen</translation>
    </message>
    <message>
        <source>To Write the Updated Filter Name to Flash</source>
        <translation>Geänderte Filternamen in den Flash schreiben</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>Schreiben</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Success to set video filter name !</source>
        <translation>Name des Videofilters gesetzt.</translation>
    </message>
    <message>
        <source>Fail to set video filter name !</source>
        <translation>Name des Videofilters nicht gesetzt!</translation>
    </message>
    <message>
        <source>Success to set audio filter name !</source>
        <translation>Name des Audiofilters gesetzt.</translation>
    </message>
    <message>
        <source>Fail to set audio filter name !</source>
        <translation>Name des Audiofilters nicht gesetzt!</translation>
    </message>
    <message>
        <source>Success to clear video filter name !</source>
        <translation>Name des Videofilters gelöscht.</translation>
    </message>
    <message>
        <source>Fail to clear video filter name !</source>
        <translation>Name des Videofilters nicht gelöscht!</translation>
    </message>
    <message>
        <source>Success to clear audio filter name !</source>
        <translation>Name des Audiofilters gelöscht.</translation>
    </message>
    <message>
        <source>Fail to clear audio filter name !</source>
        <translation>Name des Audiofilters nicht gelöscht!</translation>
    </message>
    <message>
        <source>Success to set serial number !</source>
        <translation>Seriennummer gesetzt.</translation>
    </message>
    <message>
        <source>Fail to set serial number !</source>
        <translation>Seriennummer nicht gesetzt!</translation>
    </message>
    <message>
        <source>Success to clear serial number !</source>
        <translation>Seriennummer gelöscht.</translation>
    </message>
    <message>
        <source>Fail to clear serial number !</source>
        <translation>Seriennummer nicht gelöscht!</translation>
    </message>
    <message>
        <source>Success to write updated filter name !</source>
        <translation>Filternamen in den Flash geschrieben.</translation>
    </message>
    <message>
        <source>Fail to write updated filter name !</source>
        <translation>Filternamen nicht in den Flash geschrieben!</translation>
    </message>
    <message>
        <source>Advanced Options</source>
        <translation>Erweiterte Optionen</translation>
    </message>
</context>
<context>
    <name>ColourDialog</name>
    <message>
        <source>BRIGHTNESS</source>
        <translation>HELLIGKEIT</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>CONSTRAST</source>
        <translation>KONTRAST</translation>
    </message>
    <message>
        <source>HUE</source>
        <translation>FARBTON</translation>
    </message>
    <message>
        <source>SATURATION</source>
        <translation>SÄTTIGUNG</translation>
    </message>
    <message>
        <source>SHARPNESS</source>
        <translation>SCHÄRFE</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Set Color Attributes</source>
        <translation>Farbattribute</translation>
    </message>
</context>
<context>
    <name>EngineeringDialog</name>
    <message>
        <source>No service action recorded for this card yet</source>
        <translation>Für diese Karte ist noch keine Serviceaktion erfasst</translation>
    </message>
    <message>
        <source>UVC %1</source>
        <translation>UVC %1</translation>
    </message>
    <message>
        <source>%1 (serial %2)</source>
        <translation>%1 (Seriennr. %2)</translation>
    </message>
    <message>
        <source>Card waiting for recovery (FX3 boot loader)</source>
        <translation>Karte wartet auf Wiederherstellung (FX3-Bootloader)</translation>
    </message>
    <message>
        <source>UVC %1 · no card open</source>
        <translation>UVC %1 · keine Karte geöffnet</translation>
    </message>
    <message>
        <source>serial %1</source>
        <translation>Seriennr. %1</translation>
    </message>
    <message>
        <source>%1 — left the bus</source>
        <translation>%1 — vom Bus getrennt</translation>
    </message>
    <message>
        <source>%1 left the bus: nothing is sent until it is back</source>
        <translation>%1 vom Bus getrennt: nichts wird gesendet, bis sie zurück ist</translation>
    </message>
    <message>
        <source>%1 is back</source>
        <translation>%1 ist wieder da</translation>
    </message>
    <message>
        <source>Read the %1 EDID</source>
        <translation>%1-EDID gelesen</translation>
    </message>
    <message>
        <source>The edid file data is incorrect !</source>
        <translation>Die EDID-Datei ist fehlerhaft!</translation>
    </message>
    <message>
        <source>The %1 EDID file has a wrong checksum:
%2

Repair the checksums and write it?</source>
        <translation>Die %1-EDID-Datei hat eine falsche Prüfsumme:
%2

Prüfsummen korrigieren und schreiben?</translation>
    </message>
    <message>
        <source>%1 EDID not written: %2</source>
        <translation>%1-EDID nicht geschrieben: %2</translation>
    </message>
    <message>
        <source>Advanced Dialog</source>
        <translation>Erweiterter Dialog</translation>
    </message>
    <message>
        <source>EDID Port</source>
        <translation>EDID-Anschluss</translation>
    </message>
    <message>
        <source>No card is open</source>
        <translation>Keine Karte geöffnet</translation>
    </message>
    <message>
        <source>Choose the recovery image, check the Vender ID and Product ID, then Recover</source>
        <translation>Recovery-Image wählen, Vendor-ID und Produkt-ID prüfen, dann wiederherstellen</translation>
    </message>
    <message>
        <source>The panel closes when this job has ended</source>
        <translation>Das Panel schließt, sobald dieser Auftrag endet</translation>
    </message>
    <message>
        <source>Device Address :</source>
        <translation>Geräteadr. :</translation>
    </message>
    <message>
        <source>Register Address :</source>
        <translation>Registeradr. :</translation>
    </message>
    <message>
        <source># bytes :</source>
        <translation># Bytes :</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>Vender ID :</source>
        <translation>Vendor-ID :</translation>
    </message>
    <message>
        <source>Product ID :</source>
        <translation>Produkt-ID :</translation>
    </message>
    <message>
        <source>Read Data :</source>
        <translation>Gelesen :</translation>
    </message>
    <message>
        <source>Write Data :</source>
        <translation>Schreiben :</translation>
    </message>
    <message>
        <source>Recovery Image :</source>
        <translation>Recovery-Image :</translation>
    </message>
    <message>
        <source>Image File :</source>
        <translation>Image-Datei :</translation>
    </message>
    <message>
        <source>FPGA XO3</source>
        <translation>FPGA XO3</translation>
    </message>
    <message>
        <source>DP Image :</source>
        <translation>DP-Image :</translation>
    </message>
    <message>
        <source>HDMI EDID :</source>
        <translation>HDMI-EDID :</translation>
    </message>
    <message>
        <source>VGA EDID :</source>
        <translation>VGA-EDID :</translation>
    </message>
    <message>
        <source>DVI EDID :</source>
        <translation>DVI-EDID :</translation>
    </message>
    <message>
        <source>DP EDID :</source>
        <translation>DP-EDID :</translation>
    </message>
    <message>
        <source>HDMI</source>
        <translation>HDMI</translation>
    </message>
    <message>
        <source>VGA</source>
        <translation>VGA</translation>
    </message>
    <message>
        <source>DVI</source>
        <translation>DVI</translation>
    </message>
    <message>
        <source>DP</source>
        <translation>DP</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>Last actions</source>
        <translation>Letzte Aktionen</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Card</source>
        <translation>Karte</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Minimise</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Lesen</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>Schreiben</translation>
    </message>
    <message>
        <source>Choose the recovery image</source>
        <translation>Recovery-Image wählen</translation>
    </message>
    <message>
        <source>Recover</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Choose the image file</source>
        <translation>Image-Datei wählen</translation>
    </message>
    <message>
        <source>Burn the image file</source>
        <translation>Image-Datei flashen</translation>
    </message>
    <message>
        <source>Choose the DisplayPort image</source>
        <translation>DisplayPort-Image wählen</translation>
    </message>
    <message>
        <source>Burn the DisplayPort image</source>
        <translation>DisplayPort-Image flashen</translation>
    </message>
    <message>
        <source>Choose the HDMI EDID</source>
        <translation>HDMI-EDID wählen</translation>
    </message>
    <message>
        <source>Write the HDMI EDID</source>
        <translation>HDMI-EDID schreiben</translation>
    </message>
    <message>
        <source>Choose the VGA EDID</source>
        <translation>VGA-EDID wählen</translation>
    </message>
    <message>
        <source>Write the VGA EDID</source>
        <translation>VGA-EDID schreiben</translation>
    </message>
    <message>
        <source>Choose the DVI EDID</source>
        <translation>DVI-EDID wählen</translation>
    </message>
    <message>
        <source>Write the DVI EDID</source>
        <translation>DVI-EDID schreiben</translation>
    </message>
    <message>
        <source>Choose the DisplayPort EDID</source>
        <translation>DisplayPort-EDID wählen</translation>
    </message>
    <message>
        <source>Write the DisplayPort EDID</source>
        <translation>DisplayPort-EDID schreiben</translation>
    </message>
    <message>
        <source>Read the EDID of the chosen port</source>
        <translation>EDID des gewählten Anschlusses lesen</translation>
    </message>
    <message>
        <source>Open Image File</source>
        <translation>Image-Datei öffnen</translation>
    </message>
    <message>
        <source>Image File (*.bit *.img *.BIT *.IMG)</source>
        <translation>Image-Datei (*.bit *.img *.BIT *.IMG)</translation>
    </message>
    <message>
        <source>Open Binary File</source>
        <translation>Binärdatei öffnen</translation>
    </message>
    <message>
        <source>Binary File (*.bin *.BIN)</source>
        <translation>Binärdatei (*.bin *.BIN)</translation>
    </message>
    <message>
        <source>Open EDID File</source>
        <translation>EDID-Datei öffnen</translation>
    </message>
    <message>
        <source>The file data is incorrect !</source>
        <translation>Die Dateidaten sind fehlerhaft!</translation>
    </message>
    <message>
        <source>The binary file is incorrect !</source>
        <translation>Die Binärdatei ist fehlerhaft!</translation>
    </message>
    <message>
        <source>The EDID data is written successfully.</source>
        <translation>Die EDID-Daten wurden geschrieben.</translation>
    </message>
    <message>
        <source>Failed to write EDID data.
%1</source>
        <translation>Die EDID-Daten wurden nicht geschrieben.
%1</translation>
    </message>
    <message>
        <source>FW UPDATE COMPLETE!!</source>
        <translation>FW-UPDATE ABGESCHLOSSEN!</translation>
    </message>
    <message>
        <source>FW UPDATE FAILED!!
%1</source>
        <translation>FW-UPDATE FEHLGESCHLAGEN!
%1</translation>
    </message>
    <message>
        <source>Complete Percentage : %1%</source>
        <translation>Abgeschlossen : %1%</translation>
    </message>
    <message>
        <source> (closing when done)</source>
        <translation> (schließt danach)</translation>
    </message>
    <message>
        <source>The recover image file data is incorrect !</source>
        <translation>Das Recovery-Image ist fehlerhaft!</translation>
    </message>
    <message>
        <source>The vender ID&#x3000;or product ID is incorrect !</source>
        <translation>Vendor-ID oder Produkt-ID ist falsch!</translation>
    </message>
    <message>
        <source>Unplug the card and plug it in again</source>
        <translation>Karte abziehen und wieder einstecken</translation>
    </message>
    <message>
        <source>Please manually unplug and plug the USB device !</source>
        <translation>Bitte das USB-Gerät abziehen und wieder einstecken!</translation>
    </message>
    <message>
        <source>Remove &amp; Insert</source>
        <translation>Abziehen &amp; Einstecken</translation>
    </message>
    <message>
        <source>Waiting for the card to be replugged: %1 s left</source>
        <translation>Warte auf erneutes Einstecken der Karte: noch %1 s</translation>
    </message>
    <message>
        <source>byte</source>
        <translation>Byte</translation>
    </message>
    <message>
        <source>bytes</source>
        <translation>Bytes</translation>
    </message>
    <message>
        <source>register 0x%1 of 0x%2</source>
        <translation>Register 0x%1 von 0x%2</translation>
    </message>
    <message>
        <source>%1: nothing sent</source>
        <translation>%1: nichts gesendet</translation>
    </message>
    <message>
        <source>Device Address</source>
        <translation>Geräteadresse</translation>
    </message>
    <message>
        <source>Register Address</source>
        <translation>Registeradresse</translation>
    </message>
    <message>
        <source>%1 %2 is not a hexadecimal number</source>
        <translation>%1 %2 ist keine Hexadezimalzahl</translation>
    </message>
    <message>
        <source># bytes %1 is not a count of 0 to %2</source>
        <translation># Bytes %1 ist keine Anzahl von 0 bis %2</translation>
    </message>
    <message>
        <source>Read %1 %2 from %3</source>
        <translation>%1 %2 gelesen aus %3</translation>
    </message>
    <message>
        <source>Write Data %1 is not a hexadecimal byte</source>
        <translation>Schreibdaten %1 ist kein Hexadezimal-Byte</translation>
    </message>
    <message>
        <source>Write Data holds no bytes</source>
        <translation>Schreibdaten enthalten keine Bytes</translation>
    </message>
    <message>
        <source>Write Data holds %1 %2 but # bytes is %3</source>
        <translation>Schreibdaten enthalten %1 %2, # Bytes ist aber %3</translation>
    </message>
    <message>
        <source>Wrote %1 %2 to %3</source>
        <translation>%1 %2 geschrieben in %3</translation>
    </message>
    <message>
        <source>engineering</source>
        <translation>Service</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>HDMI</source>
        <translation>HDMI</translation>
    </message>
    <message>
        <source>HDMI + Line-in</source>
        <translation>HDMI + Line-In</translation>
    </message>
    <message>
        <source>HDMI + Mic</source>
        <translation>HDMI + Mikro</translation>
    </message>
    <message>
        <source>DVI-D</source>
        <translation>DVI-D</translation>
    </message>
    <message>
        <source>DVI-D + Line-in</source>
        <translation>DVI-D + Line-In</translation>
    </message>
    <message>
        <source>DVI-D + Mic</source>
        <translation>DVI-D + Mikro</translation>
    </message>
    <message>
        <source>COMPONENT</source>
        <translation>KOMPONENTE</translation>
    </message>
    <message>
        <source>COMPONENT + Line-In</source>
        <translation>KOMPONENTE + Line-In</translation>
    </message>
    <message>
        <source>COMPONENT + Mic</source>
        <translation>KOMPONENTE + Mikro</translation>
    </message>
    <message>
        <source>VGA</source>
        <translation>VGA</translation>
    </message>
    <message>
        <source>VGA + Line-in</source>
        <translation>VGA + Line-In</translation>
    </message>
    <message>
        <source>VGA + Mic</source>
        <translation>VGA + Mikro</translation>
    </message>
    <message>
        <source>SDI</source>
        <translation>SDI</translation>
    </message>
    <message>
        <source>SDI + Line-in</source>
        <translation>SDI + Line-In</translation>
    </message>
    <message>
        <source>SDI + Mic</source>
        <translation>SDI + Mikro</translation>
    </message>
    <message>
        <source>COMPOSITE</source>
        <translation>COMPOSITE</translation>
    </message>
    <message>
        <source>COMPOSITE + Line-in</source>
        <translation>COMPOSITE + Line-In</translation>
    </message>
    <message>
        <source>COMPOSITE + Mic</source>
        <translation>COMPOSITE + Mikro</translation>
    </message>
    <message>
        <source>S-VIDEO</source>
        <translation>S-VIDEO</translation>
    </message>
    <message>
        <source>S-VIDEO + Line-in</source>
        <translation>S-VIDEO + Line-In</translation>
    </message>
    <message>
        <source>S-VIDEO + Mic</source>
        <translation>S-VIDEO + Mikro</translation>
    </message>
    <message>
        <source>Manufacturer</source>
        <translation>Hersteller</translation>
    </message>
    <message>
        <source>Firmware Version</source>
        <translation>Firmware-Version</translation>
    </message>
    <message>
        <source>Signal Status</source>
        <translation>Signalstatus</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Auflösung</translation>
    </message>
    <message>
        <source>Audio Sample Rate</source>
        <translation>Abtastrate Audio</translation>
    </message>
    <message>
        <source>: Unknown</source>
        <translation>: Unbekannt</translation>
    </message>
    <message>
        <source>: 00.00.00.00</source>
        <translation>: 00.00.00.00</translation>
    </message>
    <message>
        <source>: No Signal</source>
        <translation>: Kein Signal</translation>
    </message>
    <message>
        <source>Device Name</source>
        <translation>Gerätename</translation>
    </message>
    <message>
        <source>FPGA / DP / XO3 Version</source>
        <translation>FPGA/DP/XO3-Version</translation>
    </message>
    <message>
        <source>Vendor &amp; Product ID</source>
        <translation>Vendor- &amp; Produkt-ID</translation>
    </message>
    <message>
        <source>HDCP Status</source>
        <translation>HDCP-Status</translation>
    </message>
    <message>
        <source>Frame Rate</source>
        <translation>Bildrate</translation>
    </message>
    <message>
        <source>: 00</source>
        <translation>: 00</translation>
    </message>
    <message>
        <source>: No</source>
        <translation>: Nein</translation>
    </message>
    <message>
        <source>Device picture</source>
        <translation>Gerätebild</translation>
    </message>
    <message>
        <source>DisplayPort</source>
        <translation>DisplayPort</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Line-in</source>
        <translation>Line-In</translation>
    </message>
    <message>
        <source>Mic</source>
        <translation>Mikro</translation>
    </message>
    <message>
        <source>Isochronous</source>
        <translation>Isochron</translation>
    </message>
    <message>
        <source>Bulk</source>
        <translation>Bulk</translation>
    </message>
    <message>
        <source>UVC 1</source>
        <translation>UVC 1</translation>
    </message>
    <message>
        <source>UVC 2</source>
        <translation>UVC 2</translation>
    </message>
    <message>
        <source>UVC 3</source>
        <translation>UVC 3</translation>
    </message>
    <message>
        <source>UVC 4</source>
        <translation>UVC 4</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Minimise</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Reset Device</source>
        <translation>Gerät zurücksetzen</translation>
    </message>
    <message>
        <source>Update Firmware</source>
        <translation>Firmware aktualisieren</translation>
    </message>
    <message>
        <source>OSD</source>
        <translation>OSD</translation>
    </message>
    <message>
        <source>SAVE SETTING</source>
        <translation>EINSTELLUNG SPEICHERN</translation>
    </message>
    <message>
        <source>Left level</source>
        <translation>Pegel links</translation>
    </message>
    <message>
        <source>Right level</source>
        <translation>Pegel rechts</translation>
    </message>
    <message>
        <source>Video Input</source>
        <translation>Videoeingang</translation>
    </message>
    <message>
        <source>Audio Input</source>
        <translation>Audioeingang</translation>
    </message>
    <message>
        <source>Data Transfer Pipe</source>
        <translation>Datenübertragung</translation>
    </message>
    <message>
        <source>UVC Card</source>
        <translation>UVC-Karte</translation>
    </message>
    <message>
        <source>OSD on</source>
        <translation>OSD an</translation>
    </message>
    <message>
        <source>OSD off</source>
        <translation>OSD aus</translation>
    </message>
    <message>
        <source>Settings saved in the card</source>
        <translation>Einstellungen in der Karte gespeichert</translation>
    </message>
    <message>
        <source>Flip Horizontally</source>
        <translation>Horizontal spiegeln</translation>
    </message>
    <message>
        <source>Flip Vertically</source>
        <translation>Vertikal spiegeln</translation>
    </message>
    <message>
        <source>Enable HDR to SDR tone mapping</source>
        <translation>HDR-zu-SDR-Tone-Mapping einschalten</translation>
    </message>
    <message>
        <source>Disable HDR to SDR tone mapping</source>
        <translation>HDR-zu-SDR-Tone-Mapping ausschalten</translation>
    </message>
    <message>
        <source>Set color range : even</source>
        <translation>Farbbereich : unverändert</translation>
    </message>
    <message>
        <source>Set color range : expand</source>
        <translation>Farbbereich : erweitern</translation>
    </message>
    <message>
        <source>Set color range : shrink</source>
        <translation>Farbbereich : verkleinern</translation>
    </message>
    <message>
        <source>Set color attributes</source>
        <translation>Farbattribute einstellen</translation>
    </message>
    <message>
        <source>Native pixel format : QSD</source>
        <translation>Natives Pixelformat : QSD</translation>
    </message>
    <message>
        <source>Native pixel format : 2SI</source>
        <translation>Natives Pixelformat : 2SI</translation>
    </message>
    <message>
        <source>Select EDID mode : default</source>
        <translation>EDID-Modus : Standard</translation>
    </message>
    <message>
        <source>Select EDID mode : pass through monitor</source>
        <translation>EDID-Modus : Monitor durchreichen</translation>
    </message>
    <message>
        <source>Select EDID mode : merged both</source>
        <translation>EDID-Modus : beide zusammengeführt</translation>
    </message>
    <message>
        <source>%1 card waiting for recovery — Update Firmware → Recovery Image</source>
        <translation>%1 Karte wartet auf Wiederherstellung — Firmware aktualisieren → Recovery-Image</translation>
    </message>
    <message>
        <source>%1 cards waiting for recovery — Update Firmware → Recovery Image</source>
        <translation>%1 Karten warten auf Wiederherstellung — Firmware aktualisieren → Recovery-Image</translation>
    </message>
    <message>
        <source>No card</source>
        <translation>Keine Karte</translation>
    </message>
    <message>
        <source>No card — waiting for one to be plugged in</source>
        <translation>Keine Karte — warte, bis eine eingesteckt wird</translation>
    </message>
    <message>
        <source>UVC %1 is in the engineering dialog</source>
        <translation>UVC %1 ist im erweiterten Dialog</translation>
    </message>
    <message>
        <source>The signal changed: the preview restarts in the new format</source>
        <translation>Signal geändert: die Vorschau startet im neuen Format neu</translation>
    </message>
    <message>
        <source>: Yes</source>
        <translation>: Ja</translation>
    </message>
    <message>
        <source>: Signal Lock</source>
        <translation>: Signal erkannt</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>capture card control panel</source>
        <translation>Bedienfeld für Capture-Karten</translation>
    </message>
</context>
<context>
    <name>NoticeLine</name>
    <message>
        <source>Notice</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>Notice: %1</source>
        <translation>Hinweis: %1</translation>
    </message>
</context>
</TS>
